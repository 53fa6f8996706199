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
    if ! (cd "$DIR" && QT_QPA_PLATFORM=offscreen TZ=Asia/Shanghai "./$name" --benchmark_format=json "$@") \
        >"$out/$name.json" 2>"$out/$name.err"; then
        echo "$name failed:" >&2
        cat "$out/$name.err" >&2
        status=1
    fi
done

# One row per benchmark: program, name, real and CPU time, then the program's
# own counters as name=value. Google Benchmark writes one member per line.
for json in "$out"/*.json; do
    [ -s "$json" ] || continue
    awk -v program="$(basename "$json" .json)" '
        function flush() {
            if (name != "")
                printf "%s\t%s\t%.4g %s\t%.4g %s\t%s\n", program, name, real, unit, cpu, unit, figures
            name = ""; figures = ""
        }
        /"benchmarks": \[/ { inside = 1; next }
        !inside { next }
        /^ *\{/ { flush(); next }
        /^ *"[a-zA-Z0-9_\/]+": / {
            line = $0
            sub(/^ *"/, "", line); key = line; sub(/".*$/, "", key)
            value = line; sub(/^[^:]*: */, "", value); sub(/,$/, "", value); gsub(/"/, "", value)
            if (key == "name") name = value
            else if (key == "real_time") real = value
            else if (key == "cpu_time") cpu = value
            else if (key == "time_unit") unit = value
            else if (key == "error_message") figures = figures " ERROR: " value
            else if (key !~ /^(family_index|per_family_instance_index|run_name|run_type|repetitions|repetition_index|threads|iterations|aggregate_name|aggregate_unit|error_occurred)$/)
                figures = figures " " key "=" sprintf("%.4g", value)
        }
        END { flush() }' "$json"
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
