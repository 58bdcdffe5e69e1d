#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for SECONDS seconds (default 180), niced, starting from the committed seeds.
# New inputs that reach new code are kept in build-fuzz/corpus/<target> (not committed), so a
# second run goes on where the first stopped; crashes land in build-fuzz/crashes/<target>.
#
#   fuzz/run-fuzzers.sh                      # every target, 3 minutes each
#   SECONDS_EACH=7200 fuzz/run-fuzzers.sh ftp_commands server_frames
#   JOBS=4 SECONDS_EACH=36000 fuzz/run-fuzzers.sh server_frames   # hours, on 4 cores
#
# A crash: copy the input into fuzz/regressions/<target>/ with a name saying what it broke,
# fix the fault, and the ordinary test build replays it from then on.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build-fuzz}
seconds=${SECONDS_EACH:-180}
jobs=${JOBS:-1}
targets=${*:-"server_frames client_frames udp_datagram ftp_path ftp_commands server_ini csv_import"}

if [ ! -f "$build/build.ninja" ]; then
    CC=${CC:-clang-14} CXX=${CXX:-clang++-14} cmake -S "$here" -B "$build" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_FUZZ=ON -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF
fi
for t in $targets; do
    nice cmake --build "$build" --target "fuzz_$t"
done

# Temporary folders of the targets (Server.ini, databases, served folders) in memory.
export TMPDIR=${TMPDIR_FUZZ:-/dev/shm}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
cd "$build" # libFuzzer writes its fuzz-N.log files into the current folder
parallel=""
[ "$jobs" -gt 1 ] && parallel="-jobs=$jobs -workers=$jobs"
for t in $targets; do
    corpus=$build/corpus/$t
    crashes=$build/crashes/$t
    mkdir -p "$corpus" "$crashes"
    echo "== $t: $seconds s"
    dirs="$corpus $here/fuzz/corpus/$t"
    [ -d "$here/fuzz/regressions/$t" ] && dirs="$dirs $here/fuzz/regressions/$t"
    # shellcheck disable=SC2086
    nice "$build/fuzz/fuzz_$t" $dirs \
        -max_total_time="$seconds" $parallel -rss_limit_mb=4096 \
        -timeout=10 -print_final_stats=1 -artifact_prefix="$crashes/" \
        2>&1 | tee "$build/fuzz-$t.log" | grep -E "^#[0-9]+ +(INITED|DONE)|ERROR|SUMMARY|fuzz check|stat::" || true
done
