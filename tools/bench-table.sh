#!/bin/sh
# Runs every benchmark program of a build's bench folder ($1) and prints their
# figures as one table. Further arguments go to every program (for example
# --benchmark_filter=Chart). Exits non-zero when a program fails.
set -u
DIR=$(cd "${1:-build-bench/bench}" && pwd)
[ $# -gt 0 ] && shift
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
for program in "$DIR"/bench_*; do
    # The folder also holds each program's *_autogen folder.
    [ -f "$program" ] && [ -x "$program" ] || continue
    name=$(basename "$program")
    echo "running $name" >&2
    if ! (cd "$DIR" && QT_QPA_PLATFORM=offscreen TZ=Asia/Shanghai "./$name" --benchmark_format=csv "$@") \
        >"$out/$name.csv" 2>"$out/$name.err"; then
        echo "$name failed:" >&2
        cat "$out/$name.err" >&2
        status=1
    fi
done

# One row per benchmark: program, name, real and CPU time, then the program's
# own counters as name=value.
for csv in "$out"/*.csv; do
    [ -s "$csv" ] || continue
    awk -F, -v program="$(basename "$csv" .csv)" '
        NR == 1 { for (i = 1; i <= NF; i++) { h = $i; gsub(/"/, "", h); head[i] = h }; next }
        {
            counters = ""
            for (i = 6; i <= NF; i++) {
                if ($i == "" || head[i] == "label" || head[i] == "error_occurred") continue
                v = $i; gsub(/"/, "", v)
                if (head[i] == "error_message") { counters = counters " ERROR: " v; continue }
                counters = counters " " head[i] "=" sprintf("%.4g", v)
            }
            name = $1; gsub(/"/, "", name)
            printf "%s\t%s\t%.4g %s\t%.4g %s\t%s\n", program, name, $3, $5, $4, $5, counters
        }' "$csv"
done >"$out/rows"

awk -F'\t' '
    BEGIN { n = split("Program\tBenchmark\tReal time\tCPU time\tFigures", title, "\t") }
    { rows[NR] = $0; for (i = 1; i <= NF; i++) if (length($i) > w[i]) w[i] = length($i) }
    END {
        for (i = 1; i <= n; i++) if (length(title[i]) > w[i]) w[i] = length(title[i])
        line = ""; rule = ""
        for (i = 1; i <= n; i++) { line = line sprintf("%-*s  ", w[i], title[i]); rule = rule sprintf("%*s  ", w[i], "") }
        gsub(/ /, "-", rule)
        print line; print rule
        for (r = 1; r <= NR; r++) {
            split(rows[r], f, "\t"); line = ""
            for (i = 1; i <= n; i++) line = line sprintf("%-*s  ", w[i], f[i])
            print line
        }
    }' "$out/rows"
exit $status
