# Sourced by the fault harnesses in this folder (not run on its own): where the sources and the
# build are, and run_seed, which runs one fault test program once and prints its totals.
# shellcheck disable=SC2034 # status is read by the scripts that source this file
set -u
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$here/build}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0

# run_seed PROGRAM SEED [VARIABLE=VALUE ...]: runs build/tests/faults/PROGRAM on BACKEND with
# VELMORA_FAULT_SEED=SEED and the variables given, prints its totals, skips and failures, and
# sets status to 1 when it fails.
run_seed() {
    program=$1
    seed=$2
    shift 2
    if ! env VELMORA_SOURCE_DIR="$here" VELMORA_BINARY_DIR="$build" VELMORA_FAULT_SEED="$seed" \
        VELMORA_FAULT_BACKEND="${BACKEND:-}" QT_QPA_PLATFORM=offscreen "$@" \
        nice "$build/tests/faults/$program" >"$out" 2>&1; then
        status=1
    fi
    grep -E "QINFO|QSKIP|FAIL|Loc:|Totals" "$out"
}
