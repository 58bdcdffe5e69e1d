#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for SECONDS_EACH seconds (default 180) at the lowest priority, starting from the
# committed seeds and the inputs that once broke it. Everything a run leaves goes into
# OUT/<target>/ (OUT defaults to build-fuzz/runs): fuzz.log, the grown corpus (corpus/, so a
# second run goes on where the first stopped), crashes/ and figures.txt; one summary line per
# finished target is added to OUT/summary.txt.
#
#   fuzz/run-fuzzers.sh                                  # every target, 3 minutes each
#   SECONDS_EACH=7200 fuzz/run-fuzzers.sh ftp_commands server_frames
#   LANES=2 SECONDS_EACH=1800 OUT=/work/fuzzlogs fuzz/run-fuzzers.sh   # 2 targets at a time
#   JOBS=4 SECONDS_EACH=36000 fuzz/run-fuzzers.sh server_frames      # hours, 4 processes
#
# Detached, so it outlives the shell that started it:
#   setsid nohup env LANES=2 SECONDS_EACH=1800 OUT=/work/fuzzlogs fuzz/run-fuzzers.sh \
#       >/work/fuzzlogs/run.log 2>&1 &
#
# A crash, leak or timeout stops the fuzzer; the run starts again for the time left (at most
# RESTARTS times, default 3), so one finding does not end a long campaign. Each finding: copy
# the input (minimised: fuzz_<t> -minimize_crash=1 -runs=10000 <input>) into
# fuzz/regressions/<target>/ with a name saying what it broke, fix the fault, and the ordinary
# test build replays it from then on.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build-fuzz}
out=${OUT:-$build/runs}
seconds=${SECONDS_EACH:-180}
jobs=${JOBS:-1}
lanes=${LANES:-1}
restarts=${RESTARTS:-3}
all="history_file discovery_answers server_frames client_frames udp_datagram ftp_path ftp_commands server_ini csv_import"
targets=${*:-$all}

if [ ! -f "$build/build.ninja" ]; then
    CC=${CC:-clang-14} CXX=${CXX:-clang++-14} cmake -S "$here" -B "$build" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_FUZZ=ON -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF
fi
if [ -z "${NO_BUILD:-}" ]; then
    for t in $targets; do
        nice cmake --build "$build" --target "fuzz_$t"
    done
fi

# Temporary folders of the targets (Server.ini, databases, history files, served folders) in memory.
export TMPDIR=${TMPDIR_FUZZ:-/dev/shm}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
mkdir -p "$out"
parallel=""
[ "$jobs" -gt 1 ] && parallel="-jobs=$jobs -workers=$jobs"

# The figures of a libFuzzer status line ("#123 NEW cov: 45 ft: 67 corp: 8/90b ... exec/s: 10").
field() { sed -n "s/.* $1: \([^ ]*\).*/\1/p"; }

run_one() {
    t=$1
    # A target still being built (NO_BUILD=1 beside a build of its own) is waited for, an hour at most.
    waited=0
    while [ ! -x "$build/fuzz/fuzz_$t" ] || [ $(($(date +%s) - $(stat -c %Y "$build/fuzz/fuzz_$t"))) -lt 20 ]; do
        [ "$waited" -lt 3600 ] || { echo "$t: no fuzz_$t to run" >>"$out/summary.txt"; return 0; }
        sleep 20
        waited=$((waited + 20))
    done
    dir=$out/$t
    mkdir -p "$dir/corpus" "$dir/crashes"
    log=$dir/fuzz.log
    # An earlier run's log and figures are kept beside, named by when they were written.
    for f in fuzz.log figures.txt; do
        [ -f "$dir/$f" ] && mv "$dir/$f" "$dir/$f.$(date -u -r "$dir/$f" +%Y%m%d-%H%M)"
    done
    : >"$log"
    dirs="$dir/corpus $here/fuzz/corpus/$t"
    [ -d "$here/fuzz/regressions/$t" ] && dirs="$dirs $here/fuzz/regressions/$t"
    start=$(date +%s)
    runs=0
    while :; do
        left=$((seconds - ($(date +%s) - start)))
        [ "$left" -gt 5 ] || break
        runs=$((runs + 1))
        echo "== $t: run $runs, $left s left, $(date -u +%H:%M:%S) UTC" >>"$log"
        # libFuzzer writes its fuzz-N.log files into the current folder.
        # shellcheck disable=SC2086
        (cd "$dir" && nice -n 19 "$build/fuzz/fuzz_$t" $dirs \
            -max_total_time="$left" $parallel -rss_limit_mb=4096 \
            -timeout=10 -print_final_stats=1 -artifact_prefix="$dir/crashes/" >>"$log" 2>&1) && break
        [ "$runs" -le "$restarts" ] || break
    done
    end=$(date +%s)
    # Executions add up over the restarts; coverage is that of the first start and of the end.
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | awk '{s += $1} END {print s + 0}')
    if [ "$execs" -eq 0 ]; then # a run cut short prints no final figures: its last status line
        execs=$(grep -E '^#[0-9]+[[:space:]]' "$log" | tail -1 | sed 's/^#\([0-9]*\).*/\1/')
    fi
    execs=${execs:-0}
    inited=$(grep -m1 -E '^#[0-9]+[[:space:]]+INITED' "$log" || true)
    last=$(grep -E '^#[0-9]+[[:space:]]' "$log" | tail -1)
    cov0=$(echo "$inited" | field cov)
    cov1=$(echo "$last" | field cov)
    ft1=$(echo "$last" | field ft)
    corp1=$(echo "$last" | field corp)
    secs=$((end - start))
    rate=$((execs / (secs > 0 ? secs : 1)))
    findings=$(find "$dir/crashes" -type f | wc -l)
    line="$t: $((secs / 60)) min ($secs s), $execs execs, $rate exec/s, cov ${cov0:-?} -> ${cov1:-?}, ft ${ft1:-?}, corp ${corp1:-?}, findings $findings, runs $runs, ended $(date -u +%H:%M) UTC"
    {
        echo "$line"
        echo "first: $inited"
        echo "last:  $last"
        grep '^stat::' "$log" || true
        find "$dir/crashes" -type f
    } >"$dir/figures.txt"
    echo "$line" >>"$out/summary.txt"
    echo "$line"
}

# The targets wait in OUT/queue.txt, one a line; each of the LANES lanes takes the first line
# when it is free. While a campaign runs, the file may be edited (under flock OUT/queue.lock) to
# add targets or change the order.
queue=$out/queue.txt
for t in $targets; do echo "$t"; done >"$queue.new"
mv "$queue.new" "$queue"
next() {
    flock "$out/queue.lock" sh -c 'head -n1 "$1"; sed -i 1d "$1"' next "$queue"
}
lane=0
while [ "$lane" -lt "$lanes" ]; do
    (
        while t=$(next) && [ -n "$t" ]; do
            run_one "$t"
        done
    ) &
    lane=$((lane + 1))
done
wait
