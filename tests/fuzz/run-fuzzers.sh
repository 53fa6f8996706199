#!/bin/sh
# Runs every fuzz target of a fuzz build to a number of executions, each
# stopped earlier by a time cap, and prints one line per target: executions,
# coverage (edges reached), and the crash input if one was found.
#
#   run-fuzzers.sh <fuzz build dir> [executions] [seconds per target]
#
# New inputs go to the build's scratch corpus, crash inputs to
# <build>/tests/fuzz/crashes/; the seeds in the source tree stay as they are.
set -u
build=${1:?fuzz build dir}
runs=${2:-10000000}
seconds=${3:-3600}
src=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$build/tests/fuzz" && pwd)
crashes=$bin/crashes
mkdir -p "$crashes"
status=0
printf '%-20s %12s %8s %s\n' target executions coverage crash
for target in $(cd "$src" && ls fuzz_*.cpp | sed 's/\.cpp$//'); do
    exe=$bin/$target
    if [ ! -x "$exe" ]; then
        printf '%-20s %12s %8s %s\n' "$target" - - "not built"
        status=1
        continue
    fi
    mkdir -p "$bin/corpus/$target"
    log=$bin/$target.log
    (cd "$bin" && QT_QPA_PLATFORM=offscreen TZ=Asia/Shanghai UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        LSAN_OPTIONS=suppressions=$src/../lsan.supp:print_suppressions=0 \
        "$exe" -runs="$runs" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
        -print_final_stats=1 -artifact_prefix="$crashes/$target-" -dict="$src/$target.dict" \
        "$bin/corpus/$target" "$src/corpus/$target") >"$log" 2>&1
    rc=$?
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | sed 's/cov: //')
    crash=none
    if [ "$rc" -ne 0 ]; then
        crash=$(sed -n 's/.*Test unit written to //p' "$log" | tail -n 1)
        crash=${crash:-"exit $rc, see $log"}
        status=1
    fi
    printf '%-20s %12s %8s %s\n' "$target" "${executions:-?}" "${coverage:-?}" "$crash"
done
exit $status
