#!/bin/bash
# Runs every fuzz target of a fuzz build to a number of executions, each
# stopped earlier by a time cap, and prints one line per target: executions,
# coverage (edges reached / features), and the crash input if one was found.
#
#   run-fuzzers.sh <fuzz build dir> [executions] [seconds per target] [target...]
#
# FUZZ_JOBS (default 1) targets run side by side; the machine is shared, so
# raise it only where cores are free. Naming targets runs only those.
#
# New inputs go to the build's scratch corpus, crash inputs to
# <build>/tests/fuzz/crashes/; the seeds in the source tree stay as they are.
set -u

# One target; its table line goes to <bin>/<target>.result.
run_one() {
    local bin=$1 src=$2 runs=$3 seconds=$4 target=$5
    local exe=$bin/$target log=$bin/$target.log result=$bin/$target.result
    if [ ! -x "$exe" ]; then
        printf '%-20s %12s %14s %s\n' "$target" - - "not built" >"$result"
        return 1
    fi
    mkdir -p "$bin/corpus/$target"
    # Debug lines of the code under test would be written once per execution.
    # An input counts as hanging after 25 s: on a busy shared machine a
    # process may stall for over 10 s between two executions of milliseconds.
    # A quarantine of freed memory far larger than one execution frees keeps
    # every use after free within an execution found, without the fresh page
    # per allocation that ASan's default 256 MB costs.
    (cd "$bin" && QT_QPA_PLATFORM=offscreen TZ=Asia/Shanghai QT_LOGGING_RULES='*.debug=false' \
        ASAN_OPTIONS=quarantine_size_mb=16 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        LSAN_OPTIONS=suppressions=$src/../lsan.supp:print_suppressions=0 \
        "$exe" -runs="$runs" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len=8192 \
        -print_final_stats=1 -artifact_prefix="$bin/crashes/$target-" -dict="$src/$target.dict" \
        "$bin/corpus/$target" "$src/corpus/$target") >"$log" 2>&1
    local rc=$?
    local executions coverage crash=none
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1 | sed 's/cov: //; s/ ft: /\//')
    if [ "$rc" -ne 0 ]; then
        crash=$(sed -n 's/.*Test unit written to //p' "$log" | tail -n 1)
        crash=${crash:-"exit $rc, see $log"}
    fi
    printf '%-20s %12s %14s %s\n' "$target" "${executions:-?}" "${coverage:-?}" "$crash" >"$result"
    [ "$rc" -eq 0 ]
}

if [ "${1:-}" = --one ]; then
    shift
    run_one "$@"
    exit
fi

build=${1:?fuzz build dir}
runs=${2:-10000000}
seconds=${3:-3600}
shift $(($# < 3 ? $# : 3))
jobs=${FUZZ_JOBS:-1}
src=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$build/tests/fuzz" && pwd)
mkdir -p "$bin/crashes"
if [ $# -gt 0 ]; then
    targets="$*"
else
    targets=$(cd "$src" && ls fuzz_*.cpp | sed 's/\.cpp$//')
fi
for target in $targets; do
    rm -f "$bin/$target.result"
done

printf '%s\n' $targets | xargs -P "$jobs" -I{} "$src/run-fuzzers.sh" --one "$bin" "$src" "$runs" "$seconds" {}
status=$?

printf '%-20s %12s %14s %s\n' target executions cov/ft crash
for target in $targets; do
    cat "$bin/$target.result" 2>/dev/null || printf '%-20s %12s %14s %s\n' "$target" ? ? "no result"
done
exit $((status != 0))
