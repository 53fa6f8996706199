#!/bin/sh
# `make run` builds the programs it starts (the program and the local
# exchange) and none of the tests or benchmarks: a newcomer's first run should
# not wait for the whole test suite to compile.
set -eu
SRC=$1
BIN=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

plan=$(cd "$SRC" && make -n run BUILD=probe-build JOBS=1)
builds=$(echo "$plan" | grep -- "cmake --build" || true)
[ -n "$builds" ] || fail "make run builds something"
echo "$builds" | grep -v -q -- "--target quillon_programs" && fail "make run builds only quillon_programs: $builds"
echo "$plan" | grep -q "tools/run.sh probe-build" || fail "make run starts the program"

# What quillon_programs builds, one target a line.
programs=$(cat "$BIN/quillon_programs.txt")
for row in "Quillon yes" "kxsim_server yes" "test_ no" "bench_ no" "quillon_ no"; do
    set -- $row
    if echo "$programs" | grep -q "^$1"; then found=yes; else found=no; fi
    [ "$found" = "$2" ] || fail "quillon_programs holds $1: $found, wanted $2 (holds: $(echo $programs))"
done
echo "ok"
