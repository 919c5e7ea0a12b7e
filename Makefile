# Entry points: `make test` builds and runs every test; `make check-clang` does the same with
# clang++-14 (Debug), `make check-release` with g++ at -O3. Each installs what it needs first.

BUILD_DIR ?= build
CLANG_BUILD_DIR ?= build-clang
SANITIZE_BUILD_DIR ?= build-sanitize
JOBS ?= 2
CMAKE_FLAGS ?=
RELEASE_BUILD_DIR ?= build-release
# The project's own builds treat warnings as errors; a plain cmake build does not.
WERROR = -DVYR_WERROR=ON
# The interpreter the Python module is built and tested for: Debian's, whose NumPy and pytest
# scripts/install-deps installs.
PYTHON ?= /usr/bin/python3
PYTHON_FLAGS = -DPython_EXECUTABLE=$(PYTHON)

.PHONY: all deps configure build test python demo bench check-clang check-release test-sanitize fuzz clean

all: build

deps:
	@echo "==> installing build dependencies (scripts/install-deps)"
	@scripts/install-deps

# The main build links everything against the shared library, so the whole suite checks that the
# public API is exported; check-clang and test-sanitize cover the static library.
CONFIGURE = cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_SHARED_LIBS=ON $(WERROR) $(PYTHON_FLAGS) \
  $(CMAKE_FLAGS)

configure: deps
	@echo "==> configuring $(BUILD_DIR)"
	@$(CONFIGURE) >/dev/null

build: configure
	@echo "==> building with $(JOBS) jobs"
	@cmake --build $(BUILD_DIR) -j$(JOBS)

test: build
	@echo "==> running the tests"
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j$(JOBS)

# The Python module alone, importable from $(BUILD_DIR)/python.
python: configure
	@cmake --build $(BUILD_DIR) -j$(JOBS) --target _vyr_package
	@echo "==> the vyr_package module is in $(BUILD_DIR)/python/vyr_package; use it with:"
	@echo "export PYTHONPATH=$(abspath $(BUILD_DIR)/python)"

DEMO_DIR ?= out/demo
DEMO_LOG = $(DEMO_DIR)/build.log
TOOL = $(BUILD_DIR)/tools/vyr-package

# The whole road on the bundled example: JSON description -> package -> checks -> tile image ->
# profiled run -> report, its summary, folded stacks and plots. Builds the library, the tool,
# its manual page and the Python module, one line per step; the build's own output goes to
# $(DEMO_LOG) and is shown only when a step fails. Ends with the time the whole run took,
# build included.
DEMO_STARTED = $(DEMO_DIR)/.started
demo:
	@mkdir -p $(DEMO_DIR) && rm -f $(DEMO_LOG) && date +%s >$(DEMO_STARTED)
	@scripts/quiet-step "installing missing Debian packages" $(DEMO_LOG) scripts/install-deps
	@scripts/quiet-step "configuring $(BUILD_DIR)" $(DEMO_LOG) $(CONFIGURE)
	@scripts/quiet-step "building the library, vyr-package and its manual page" $(DEMO_LOG) \
	  cmake --build $(BUILD_DIR) -j$(JOBS) --target vyr-package vyr-package-man
	@echo "==> from-json: examples/package.json -> $(DEMO_DIR)/example.vpkg"
	@$(TOOL) from-json examples/package.json -o $(DEMO_DIR)/example.vpkg
	@echo "==> validate"
	@$(TOOL) validate $(DEMO_DIR)/example.vpkg
	@echo "==> inspect"
	@$(TOOL) inspect $(DEMO_DIR)/example.vpkg
	@echo "==> tile-image: tile 0"
	@$(TOOL) tile-image $(DEMO_DIR)/example.vpkg --tile 0 -o $(DEMO_DIR)/tile0.bin
	@echo "==> output: logits from examples/run-output.bin"
	@$(TOOL) output $(DEMO_DIR)/example.vpkg examples/run-output.bin --name logits -o $(DEMO_DIR)/logits.bin
	@echo "==> profile: examples/run-output.bin at 1.5 GHz"
	@$(TOOL) profile $(DEMO_DIR)/example.vpkg examples/run-output.bin --clock-hz 1500000000 -o $(DEMO_DIR)/example.report
	@echo "==> report (table)"
	@$(TOOL) report $(DEMO_DIR)/example.report --top 3
	@echo "==> report (trace): $(DEMO_DIR)/example.trace.json, open it in https://ui.perfetto.dev or chrome://tracing"
	@$(TOOL) report $(DEMO_DIR)/example.report --format trace -o $(DEMO_DIR)/example.trace.json
	@echo "==> report (csv): $(DEMO_DIR)/example.csv, one row per sample"
	@$(TOOL) report $(DEMO_DIR)/example.report --format csv -o $(DEMO_DIR)/example.csv
	@echo "==> report (summary): where the cycles went, by kind and kernel"
	@$(TOOL) report $(DEMO_DIR)/example.report --format summary --by kind,kernel
	@echo "==> report (folded): $(DEMO_DIR)/example.folded, for flamegraph.pl, inferno or speedscope"
	@$(TOOL) report $(DEMO_DIR)/example.report --format folded -o $(DEMO_DIR)/example.folded
	@scripts/quiet-step "building the Python module" $(DEMO_LOG) \
	  cmake --build $(BUILD_DIR) -j$(JOBS) --target _vyr_package
	@echo "==> plots (Python, matplotlib): $(DEMO_DIR)/timeline.png and $(DEMO_DIR)/breakdown.png"
	@PYTHONPATH=$(BUILD_DIR)/python $(PYTHON) scripts/report-plots.py $(DEMO_DIR)/example.report $(DEMO_DIR)
	@echo "==> diff: the example against a copy with one changed weight (exit 1: they differ)"
	@$(TOOL) from-json examples/package-changed-weight.json -o $(DEMO_DIR)/changed-weight.vpkg >/dev/null
	@$(TOOL) diff $(DEMO_DIR)/example.vpkg $(DEMO_DIR)/changed-weight.vpkg || test $$? -eq 1
	@echo "==> compare: the example run against examples/run-output-slower.bin, gated at 5 % (exit 1: slower)"
	@$(TOOL) profile $(DEMO_DIR)/example.vpkg examples/run-output-slower.bin --clock-hz 1500000000 -o $(DEMO_DIR)/slower.report >/dev/null
	@$(TOOL) compare $(DEMO_DIR)/example.report $(DEMO_DIR)/slower.report --threshold 5 || test $$? -eq 1
	@echo "==> map: $(DEMO_DIR)/example.svg, open it in a browser"
	@$(TOOL) map $(DEMO_DIR)/example.vpkg -o $(DEMO_DIR)/example.svg
	@echo "==> demo done in $$(($$(date +%s) - $$(cat $(DEMO_STARTED)))) s: outputs are in $(DEMO_DIR)/," \
	  "the manual page is $(BUILD_DIR)/vyr-package.1 (man -l $(BUILD_DIR)/vyr-package.1)"

check-clang: deps
	@echo "==> building and testing with clang++-14"
	@cmake -S . -B $(CLANG_BUILD_DIR) -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug $(WERROR) \
	  $(PYTHON_FLAGS) >/dev/null
	@cmake --build $(CLANG_BUILD_DIR) -j$(JOBS)
	@ctest --test-dir $(CLANG_BUILD_DIR) --output-on-failure -j$(JOBS)

# g++ at -O3 sees more than at -O2: the Release build is checked on its own. It builds the
# benchmarks too, so that they keep compiling between runs of `make bench`.
check-release: deps
	@echo "==> building and testing the Release build (-O3), with the benchmarks"
	@cmake -S . -B $(RELEASE_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DVYR_BUILD_BENCH=ON $(WERROR) \
	  $(PYTHON_FLAGS) >/dev/null
	@cmake --build $(RELEASE_BUILD_DIR) -j$(JOBS)
	@ctest --test-dir $(RELEASE_BUILD_DIR) --output-on-failure -j$(JOBS)

test-sanitize: deps
	@echo "==> building and testing with AddressSanitizer and UndefinedBehaviorSanitizer"
	@cmake -S . -B $(SANITIZE_BUILD_DIR) -DCMAKE_BUILD_TYPE=Debug -DVYR_SANITIZE=address,undefined $(WERROR) \
	  $(PYTHON_FLAGS) >/dev/null
	@cmake --build $(SANITIZE_BUILD_DIR) -j$(JOBS)
	@ctest --test-dir $(SANITIZE_BUILD_DIR) --output-on-failure -j$(JOBS)

BENCH_BUILD_DIR ?= build-bench
BENCH_FLAGS ?= --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

# Every benchmark in one process, then the goals as ratios of its measurements, then peak memory.
bench: deps
	@echo "==> building the benchmarks (Release)"
	@cmake -S . -B $(BENCH_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DVYR_BUILD_BENCH=ON $(WERROR) \
	  -DVYR_BUILD_TESTS=OFF -DVYR_BUILD_TOOLS=OFF $(PYTHON_FLAGS) >/dev/null
	@cmake --build $(BENCH_BUILD_DIR) -j$(JOBS)
	@echo "==> running the benchmarks (a few minutes)"
	@$(BENCH_BUILD_DIR)/bench/vyr_bench $(BENCH_FLAGS) --benchmark_out=$(BENCH_BUILD_DIR)/bench.json \
	  --benchmark_out_format=json
	@$(BENCH_BUILD_DIR)/bench/ratio_table $(BENCH_BUILD_DIR)/bench.json
	@echo "==> peak memory"
	@for operation in write write_file read diff view; do $(BENCH_BUILD_DIR)/bench/peak-memory $$operation blob_heavy; done
	@$(BENCH_BUILD_DIR)/bench/peak-memory write_file metadata_heavy
	@for format in trace csv jsonl; do $(BENCH_BUILD_DIR)/bench/peak-memory report-$$format metadata_heavy; done
	@if [ -d $(BENCH_BUILD_DIR)/python/vyr_package ]; then \
	  echo "==> Python against C++"; $(PYTHON) bench/python_bench.py $(BENCH_BUILD_DIR); fi

FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60

# Each fuzz target runs FUZZ_SECONDS on its corpus (seeded by the tests' writers) under
# AddressSanitizer and UndefinedBehaviorSanitizer; any crash, leak, timeout or out-of-memory fails.
fuzz: build
	@echo "==> building the fuzz targets with clang++-14 (libFuzzer, ASan, UBSan)"
	@cmake -S . -B $(FUZZ_BUILD_DIR) -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo $(WERROR) -DVYR_BUILD_FUZZ=ON -DVYR_BUILD_TESTS=OFF -DVYR_BUILD_TOOLS=OFF \
	  -DVYR_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
	@cmake --build $(FUZZ_BUILD_DIR) -j$(JOBS)
	@$(BUILD_DIR)/tests/write_fuzz_seeds $(FUZZ_BUILD_DIR)/seeds
	@scripts/run-fuzzers $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

clean:
	rm -rf out $(BUILD_DIR) $(CLANG_BUILD_DIR) $(RELEASE_BUILD_DIR) $(SANITIZE_BUILD_DIR) build-bench build-fuzz \
	  build-pip
