#!/bin/sh
# The SIGKILL fault harness for long: the server program killed KILLS times (default 200) at
# random moments under message and plan traffic, for each of the SEEDS (default 1 2 3), on
# SQLite (BACKEND=pg: on the PostgreSQL server named by VELMORA_TEST_PG). Prints each run's
# totals; a lost confirmed message, a repeated acknowledged one, a plan stored twice or a
# damaged database fails the run (exit status 1).
#
#   cmake --build build --target velmora-server tst_faults_kill
#   bench/faults/kill-restart.sh
#   KILLS=1000 SEEDS="7 8" bench/faults/kill-restart.sh
#   source scripts/test-databases start && BACKEND=pg bench/faults/kill-restart.sh
# shellcheck source=harness.sh
. "$(dirname "$0")/harness.sh"
kills=${KILLS:-200}
seeds=${SEEDS:-"1 2 3"}
for seed in $seeds; do
    echo "== seed $seed, $kills kills"
    run_seed tst_faults_kill "$seed" VELMORA_FAULT_KILLS="$kills"
done
exit $status
