# Two entry points for people and CI:
#   make run   install what is missing, build, start the program (with the local exchange)
#   make test  install what is missing, build with sanitizers, run every test
BUILD      ?= build
TESTBUILD  ?= build-test
BENCHBUILD ?= build-bench
FUZZBUILD  ?= build-fuzz
JOBS       ?= $(shell nproc)
CMAKE_GEN  ?=

.PHONY: all deps configure build programs run test unit-test fuzz-smoke fuzz bench format clean

all: build

deps:
	@tools/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_BENCH=OFF >/dev/null

# Everything, the tests included.
build: configure
	cmake --build $(BUILD) -j$(JOBS)

# Only what run starts: the program and the local exchange.
programs: configure
	cmake --build $(BUILD) -j$(JOBS) --target quillon_programs

run: programs
	tools/run.sh $(BUILD)

test: deps unit-test fuzz-smoke

unit-test:
	cmake -S . -B $(TESTBUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DQUILLON_SANITIZE=ON >/dev/null
	cmake --build $(TESTBUILD) -j$(JOBS)
	cd $(TESTBUILD) && ctest --output-on-failure -j$(JOBS)

# libFuzzer targets of the parsers, a few seconds each.
fuzz-smoke:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZBUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_FUZZ=ON >/dev/null
	cmake --build $(FUZZBUILD) -j$(JOBS)
	cd $(FUZZBUILD) && ctest --output-on-failure -L fuzz

# Every fuzz target to FUZZ_RUNS executions (each stopped after FUZZ_SECONDS at
# the latest), FUZZ_JOBS targets side by side: a table of executions, coverage
# and crashes per target.
FUZZ_RUNS    ?= 10000000
FUZZ_SECONDS ?= 3600
FUZZ_JOBS    ?= 1
fuzz:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZBUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_FUZZ=ON >/dev/null
	cmake --build $(FUZZBUILD) -j$(JOBS)
	FUZZ_JOBS=$(FUZZ_JOBS) tests/fuzz/run-fuzzers.sh $(FUZZBUILD) $(FUZZ_RUNS) $(FUZZ_SECONDS)

# Every benchmark program, its figures in one table.
bench: deps
	cmake -S . -B $(BENCHBUILD) -DCMAKE_BUILD_TYPE=Release -DQUILLON_BENCH=ON >/dev/null
	cmake --build $(BENCHBUILD) -j$(JOBS) --target quillon_benchmarks
	tools/bench-table.sh $(BENCHBUILD)/bench

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(TESTBUILD) $(BENCHBUILD) $(FUZZBUILD)
