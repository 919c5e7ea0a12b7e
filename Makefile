# Entry points: `make test` builds and runs every test; `make check-clang` does the same with
# clang++-14. Each installs what it needs first.

BUILD_DIR ?= build
CLANG_BUILD_DIR ?= build-clang
SANITIZE_BUILD_DIR ?= build-sanitize
JOBS ?= 2
CMAKE_FLAGS ?=

.PHONY: all deps configure build test check-clang test-sanitize clean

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

clean:
	rm -rf $(BUILD_DIR) $(CLANG_BUILD_DIR) $(SANITIZE_BUILD_DIR) build-bench build-fuzz
