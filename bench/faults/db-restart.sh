#!/bin/sh
# The database-restart fault harness for long: the database server under the velmora-server
# program stopped STOPS times (default 50) at random moments of message and plan traffic,
# alternately a clean stop and a crash, kept down DOWN_MS (default 3000), then started again,
# for each of the SEEDS (default 1). The test runs a PostgreSQL server of its own
# (BACKEND=mysql: a MariaDB server), so nothing else that uses the test databases is disturbed.
# The server's reconnection period is RECONNECT_SECONDS (default 3, a test-only setting; 0 waits
# for the real one-minute timer at every stop). Prints each run's totals: messages confirmed to
# the sender and received, rounds told 保存失败, plans confirmed and stored, duplicates, and how
# long the server took to come back. A lost confirmed message, a repeated acknowledged one, a
# plan stored twice or without its notice, or a server that does not come back fails the run
# (exit status 1).
#
#   cmake --build build --target velmora-server tst_faults_db_restart
#   bench/faults/db-restart.sh
#   STOPS=200 SEEDS="7 8" bench/faults/db-restart.sh
#   BACKEND=mysql STOPS=20 bench/faults/db-restart.sh
# shellcheck source=harness.sh
. "$(dirname "$0")/harness.sh"
stops=${STOPS:-50}
seeds=${SEEDS:-1}
for seed in $seeds; do
    echo "== ${BACKEND:-pg}, seed $seed, $stops stops"
    run_seed tst_faults_db_restart "$seed" VELMORA_FAULT_STOPS="$stops" \
        VELMORA_FAULT_DOWN_MS="${DOWN_MS:-3000}" VELMORA_FAULT_RECONNECT_SECONDS="${RECONNECT_SECONDS:-3}"
done
exit $status
