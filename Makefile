# Entry points: `make test` builds and runs every test; `make check-clang` does the same with
# clang++-14. Each installs what it needs first.

BUILD_DIR ?= build
CLANG_BUILD_DIR ?= build-clang
SANITIZE_BUILD_DIR ?= build-sanitize
JOBS ?= 2
CMAKE_FLAGS ?=

.PHONY: all deps configure build test demo bench check-clang test-sanitize fuzz clean

all: build

deps:
	@echo "==> installing build dependencies (scripts/install-deps)"
	@scripts/install-deps

configure: deps
	@echo "==> configuring $(BUILD_DIR)"
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@echo "==> building with $(JOBS) jobs"
	@cmake --build $(BUILD_DIR) -j$(JOBS)

test: build
	@echo "==> running the tests"
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j$(JOBS)

DEMO_DIR ?= out/demo
TOOL = $(BUILD_DIR)/tools/vyr-package

# The whole road on the bundled example: JSON description -> package -> checks -> tile image ->
# profiled run -> report.
demo: build
	@mkdir -p $(DEMO_DIR)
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
	@echo "==> demo done: outputs are in $(DEMO_DIR)/"

check-clang: deps
	@echo "==> building and testing with clang++-14"
	@cmake -S . -B $(CLANG_BUILD_DIR) -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@cmake --build $(CLANG_BUILD_DIR) -j$(JOBS)
	@ctest --test-dir $(CLANG_BUILD_DIR) --output-on-failure -j$(JOBS)

test-sanitize: deps
	@echo "==> building and testing with AddressSanitizer and UndefinedBehaviorSanitizer"
	@cmake -S . -B $(SANITIZE_BUILD_DIR) -DCMAKE_BUILD_TYPE=Debug -DVYR_SANITIZE=address,undefined >/dev/null
	@cmake --build $(SANITIZE_BUILD_DIR) -j$(JOBS)
	@ctest --test-dir $(SANITIZE_BUILD_DIR) --output-on-failure -j$(JOBS)

BENCH_BUILD_DIR ?= build-bench
BENCH_FLAGS ?= --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

# Every benchmark in one process, then the goals as ratios of its measurements, then peak memory.
bench: deps
	@echo "==> building the benchmarks (Release)"
	@cmake -S . -B $(BENCH_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DVYR_BUILD_BENCH=ON \
	  -DVYR_BUILD_TESTS=OFF -DVYR_BUILD_TOOLS=OFF >/dev/null
	@cmake --build $(BENCH_BUILD_DIR) -j$(JOBS)
	@echo "==> running the benchmarks (a few minutes)"
	@$(BENCH_BUILD_DIR)/bench/vyr_bench $(BENCH_FLAGS) --benchmark_out=$(BENCH_BUILD_DIR)/bench.json \
	  --benchmark_out_format=json
	@$(BENCH_BUILD_DIR)/bench/ratio_table $(BENCH_BUILD_DIR)/bench.json
	@echo "==> peak memory"
	@for operation in write read view; do $(BENCH_BUILD_DIR)/bench/peak-memory $$operation blob_heavy; done

FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60

# Each fuzz target runs FUZZ_SECONDS on its corpus (seeded by the tests' writers) under
# AddressSanitizer and UndefinedBehaviorSanitizer; any crash, leak, timeout or out-of-memory fails.
fuzz: build
	@echo "==> building the fuzz targets with clang++-14 (libFuzzer, ASan, UBSan)"
	@cmake -S . -B $(FUZZ_BUILD_DIR) -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVYR_BUILD_FUZZ=ON -DVYR_BUILD_TESTS=OFF -DVYR_BUILD_TOOLS=OFF \
	  -DVYR_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
	@cmake --build $(FUZZ_BUILD_DIR) -j$(JOBS)
	@$(BUILD_DIR)/tests/write_fuzz_seeds $(FUZZ_BUILD_DIR)/seeds
	@scripts/run-fuzzers $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

clean:
	rm -rf out $(BUILD_DIR) $(CLANG_BUILD_DIR) $(SANITIZE_BUILD_DIR) build-bench build-fuzz
