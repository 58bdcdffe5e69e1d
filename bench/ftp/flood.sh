#!/usr/bin/env bash
# Silent-connection flood against the file service, on loopback:
#   bench/ftp/flood.sh [BUILD_DIR] [COUNT] [SOURCES]
# Starts velmora-ftp-bench-server, opens COUNT control connections (default 600) that never log
# in from SOURCES (default 127.0.0.2; a comma-separated list spreads them), then logs in as a
# real user from 127.0.0.1 and prints what the service did, the descriptors and memory it held
# meanwhile, and when the silent connections were closed (login timeout; HOLD seconds watched, 130).
set -euo pipefail

BUILD_DIR=${1:-$(cd "$(dirname "$0")/../.." && pwd)/build}
COUNT=${2:-600}
SOURCES=${3:-127.0.0.2}
HERE=$(cd "$(dirname "$0")" && pwd)
FLOOD=$HERE/../../tests/server/ftp/ftp_flood.py
SERVER_BIN=$(find "$BUILD_DIR" -type f -name velmora-ftp-bench-server -perm -u+x | head -n1)
[[ -x $SERVER_BIN ]] || { echo "velmora-ftp-bench-server not found under $BUILD_DIR" >&2; exit 1; }

WORK=$(mktemp -d /tmp/velmora-ftp-flood.XXXXXX)
SERVER_PID=
cleanup() {
  [[ -n $SERVER_PID ]] && kill "$SERVER_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/files"
"$SERVER_BIN" --root "$WORK/files" --port 0 > "$WORK/server.out" 2>&1 &
SERVER_PID=$!
for _ in $(seq 100); do grep -q READY "$WORK/server.out" 2>/dev/null && break; sleep 0.1; done
read -r _ PORT FUSER FPASS < <(grep READY "$WORK/server.out")

fds() { ls "/proc/$SERVER_PID/fd" | wc -l; }
rss() { awk '/VmRSS/ {print $2 " kB"}' "/proc/$SERVER_PID/status"; }
echo "service before: $(fds) descriptors, $(rss)"
mkfifo "$WORK/go"
python3 "$FLOOD" --port "$PORT" --count "$COUNT" --sources "$SOURCES" --user "$FUSER" --password "$FPASS" \
  --sync --hold "${HOLD:-130}" < "$WORK/go" > "$WORK/flood.out" &
FLOOD_PID=$!
exec 3> "$WORK/go"
for _ in $(seq 300); do grep -q SYNC "$WORK/flood.out" 2>/dev/null && break; sleep 0.1; done
grep FLOOD "$WORK/flood.out"
echo "service during the flood: $(fds) descriptors, $(rss)"
echo go >&3
wait "$FLOOD_PID"
grep HOLD "$WORK/flood.out"
echo "service after: $(fds) descriptors, $(rss)"
