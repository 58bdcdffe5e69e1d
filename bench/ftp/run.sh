#!/usr/bin/env bash
# Transfer benchmark of the file service against vsftpd, both on loopback, driven by curl.
#   bench/ftp/run.sh [BUILD_DIR] [--smoke]
# --smoke: small files, the file service only (no vsftpd), to see that everything runs.
# vsftpd is installed here when missing; it is a benchmark peer, never a project dependency.
set -euo pipefail

BUILD_DIR=${1:-$(cd "$(dirname "$0")/../.." && pwd)/build}
SMOKE=0
for a in "$@"; do [[ $a == --smoke ]] && SMOKE=1; done
SERVER_BIN=$(find "$BUILD_DIR" -type f -name velmora-ftp-bench-server -perm -u+x | head -n1)
[[ -x $SERVER_BIN ]] || { echo "velmora-ftp-bench-server not found under $BUILD_DIR" >&2; exit 1; }

BIG_MB=100; SMALL_MB=1; PARALLEL=50; FEW=20; ROUNDS=3
if (( SMOKE )); then BIG_MB=4; PARALLEL=5; FEW=2; ROUNDS=1; fi

WORK=$(mktemp -d /tmp/velmora-ftp-bench.XXXXXX)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])'; }
now() { date +%s.%N; }
mbps() { python3 -c "import sys;print('%.0f' % ($1/($3-$2)))"; }

head -c $((BIG_MB * 1024 * 1024)) /dev/urandom > "$WORK/big.bin"
head -c $((SMALL_MB * 1024 * 1024)) /dev/urandom > "$WORK/small.bin"

# One measurement set against ftp://$1 with user:password $2; prints "up down parallel few" in MB/s,
# best of $ROUNDS rounds. Files go to and come from the folder "up" (writable on both servers).
measure() {
  local base=$1 auth=$2 best_up=0 best_down=0 best_par=0 best_few=0
  curl -sS --no-progress-meter --user "$auth" -T "$WORK/small.bin" "ftp://$base/up/small.bin"
  for ((r = 0; r < ROUNDS; r++)); do
    local t0 t1 up down par few urls=()
    t0=$(now); curl -sS --no-progress-meter --user "$auth" -T "$WORK/big.bin" "ftp://$base/up/big$r.bin"; t1=$(now)
    up=$(mbps "$BIG_MB" "$t0" "$t1")
    t0=$(now); curl -sS --no-progress-meter --user "$auth" -o /dev/null "ftp://$base/up/big$r.bin"; t1=$(now)
    down=$(mbps "$BIG_MB" "$t0" "$t1")
    for ((i = 0; i < PARALLEL; i++)); do urls+=(-o /dev/null "ftp://$base/up/small.bin"); done
    t0=$(now); curl -sS --no-progress-meter --user "$auth" -Z --parallel-max "$PARALLEL" "${urls[@]}"; t1=$(now)
    par=$(mbps "$((SMALL_MB * PARALLEL))" "$t0" "$t1")
    t0=$(now); curl -sS --no-progress-meter --user "$auth" -Z --parallel-max "$FEW" "${urls[@]:0:$((3 * FEW))}"; t1=$(now)
    few=$(mbps "$((SMALL_MB * FEW))" "$t0" "$t1")
    (( up > best_up )) && best_up=$up
    (( down > best_down )) && best_down=$down
    (( par > best_par )) && best_par=$par
    (( few > best_few )) && best_few=$few
  done
  echo "$best_up $best_down $best_par $best_few"
}

# --- the file service
mkdir -p "$WORK/files/up"
PORT=$(free_port)
"$SERVER_BIN" --root "$WORK/files" --port "$PORT" > "$WORK/server.out" 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do grep -q READY "$WORK/server.out" 2>/dev/null && break; sleep 0.1; done
read -r _ PORT FUSER FPASS < <(grep READY "$WORK/server.out")
read -r OUR_UP OUR_DOWN OUR_PAR OUR_FEW < <(measure "127.0.0.1:$PORT" "$FUSER:$FPASS")
cmp -s "$WORK/big.bin" "$WORK/files/up/big0.bin" || { echo "uploaded file differs" >&2; exit 1; }

if (( SMOKE )); then
  printf 'smoke: upload %s MB/s, download %s MB/s, %d parallel %s MB/s\n' "$OUR_UP" "$OUR_DOWN" "$PARALLEL" "$OUR_PAR"
  exit 0
fi

# --- vsftpd, anonymous with uploads, on loopback
if ! command -v vsftpd >/dev/null && [[ ! -x /usr/sbin/vsftpd ]]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq vsftpd >/dev/null
fi
VSFTPD=$(command -v vsftpd || echo /usr/sbin/vsftpd)
id ftp >/dev/null 2>&1 || useradd --system --home-dir /srv/ftp --shell /usr/sbin/nologin ftp
mkdir -p "$WORK/vs/up" "$WORK/empty"
chmod 755 "$WORK" "$WORK/vs" "$WORK/empty"
chown ftp "$WORK/vs/up"
chmod 644 "$WORK/big.bin" "$WORK/small.bin"
VPORT=$(free_port)
cat > "$WORK/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$VPORT
background=NO
anonymous_enable=YES
no_anon_password=YES
anon_root=$WORK/vs
write_enable=YES
anon_upload_enable=YES
anon_other_write_enable=YES
anon_umask=022
local_enable=NO
secure_chroot_dir=$WORK/empty
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
pasv_enable=YES
xferlog_enable=NO
use_sendfile=YES
CONF
"$VSFTPD" "$WORK/vsftpd.conf" &
PIDS+=($!)
for _ in $(seq 50); do curl -s --user anonymous: "ftp://127.0.0.1:$VPORT/" >/dev/null && break; sleep 0.1; done
read -r VS_UP VS_DOWN VS_PAR VS_FEW < <(measure "127.0.0.1:$VPORT" "anonymous:")

ratio() { python3 -c "print('%.0f %%' % (100.0*$1/$2))"; }
printf '\n| transfer (curl, loopback) | file service MB/s | vsftpd MB/s | file service / vsftpd |\n'
printf '|---|---:|---:|---:|\n'
printf '| upload %d MB | %s | %s | %s |\n' "$BIG_MB" "$OUR_UP" "$VS_UP" "$(ratio "$OUR_UP" "$VS_UP")"
printf '| download %d MB | %s | %s | %s |\n' "$BIG_MB" "$OUR_DOWN" "$VS_DOWN" "$(ratio "$OUR_DOWN" "$VS_DOWN")"
printf '| %d parallel downloads of %d MB | %s | %s | %s |\n' "$PARALLEL" "$SMALL_MB" "$OUR_PAR" "$VS_PAR" "$(ratio "$OUR_PAR" "$VS_PAR")"
printf '| %d parallel downloads of %d MB | %s | %s | %s |\n' "$FEW" "$SMALL_MB" "$OUR_FEW" "$VS_FEW" "$(ratio "$OUR_FEW" "$VS_FEW")"
