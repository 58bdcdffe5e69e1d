#!/bin/sh
# The SIGKILL fault harness for long: the server program killed KILLS times (default 200) at
# random moments under message and plan traffic, for each of the SEEDS (default 1 2 3), on
# SQLite (BACKEND=pg: on the PostgreSQL server named by VELMORA_TEST_PG). Prints each run's totals; a lost confirmed message, a repeated acknowledged one, a
# plan stored twice or a damaged database fails the run (exit status 1).
#
#   cmake --build build --target velmora-server tst_faults_kill
#   bench/faults/kill-restart.sh
#   KILLS=1000 SEEDS="7 8" bench/faults/kill-restart.sh
#   source scripts/test-databases start && BACKEND=pg bench/faults/kill-restart.sh
set -u
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$here/build}
kills=${KILLS:-200}
seeds=${SEEDS:-"1 2 3"}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
for seed in $seeds; do
    echo "== seed $seed, $kills kills"
    if ! VELMORA_SOURCE_DIR=$here VELMORA_BINARY_DIR=$build VELMORA_FAULT_KILLS=$kills \
        VELMORA_FAULT_SEED=$seed VELMORA_FAULT_BACKEND=${BACKEND:-} QT_QPA_PLATFORM=offscreen \
        nice "$build/tests/faults/tst_faults_kill" >"$out" 2>&1; then
        status=1
    fi
    grep -E "QINFO|FAIL|Loc:|Totals" "$out"
done
exit $status
