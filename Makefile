# QPX toolchain: the two quick-start targets (`make demo`, `make test`) and the benchmarks.
# Every target first installs what is missing from debian-packages.txt, then builds.
# The Windows builds cross-compile with mingw-w64 and run their tests under Wine.

JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
BUILD     := build
ASAN      := build-asan
FUZZ      := build-fuzz
SCALAR    := build-scalar

# Progress and results, not make's chatter: no directory lines from the builds
# CMake starts, one progress line a target instead of one a source file.
MAKEFLAGS += --no-print-directory
CONFIGURE := -DCMAKE_RULE_MESSAGES=OFF

.PHONY: all deps build demo test test-release test-sanitize test-scalar bench fuzz windows-deps clean

all: build

deps:
	@./tools/install-packages.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

demo: build
	@./tools/demo.sh $(BUILD)

test: test-release test-sanitize test-scalar

test-release: build
	@./tools/run-tests.sh $(BUILD) $(JOBS)

# The whole suite once more with AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps
	@cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DQPX_SANITIZE=ON $(CONFIGURE) >/dev/null
	@cmake --build $(ASAN) -j $(JOBS)
	@./tools/run-tests.sh $(ASAN) $(JOBS)

# The codec's and the plug-in's tests with the pixel kernels built as portable
# loops only, so that the kernels a processor without SIMD runs pass them too.
test-scalar: deps
	@cmake -S . -B $(SCALAR) -DCMAKE_BUILD_TYPE=Release -DQPX_SCALAR_KERNELS=ON $(CONFIGURE) \
	    -DQPX_BUILD_CONVERTER=OFF -DQPX_BUILD_VIEWER=OFF -DQPX_BUILD_TOOL=OFF -DQPX_BUILD_DESKTOP=OFF \
	    -DQPX_BUILD_BENCH=OFF -DQPX_BUILD_DEMO=OFF >/dev/null
	@cmake --build $(SCALAR) -j $(JOBS)
	@./tools/run-tests.sh $(SCALAR) $(JOBS)

bench: build
	@./tools/bench.sh $(BUILD)

# libFuzzer targets (clang); `make fuzz FUZZ_SECONDS=600` runs each one for a while.
FUZZ_SECONDS ?= 60
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQPX_FUZZ=ON $(CONFIGURE) >/dev/null
	@cmake --build $(FUZZ) -j $(JOBS)
	@./tools/fuzz.sh $(FUZZ) $(FUZZ_SECONDS)

# The static Windows libraries for both targets, built once into a cache
# (~/.cache/qpx-windows-deps) from Debian's source packages.
windows-deps: deps
	@JOBS=$(JOBS) ./tools/windows-deps.sh x86_64-w64-mingw32
	@JOBS=$(JOBS) ./tools/windows-deps.sh i686-w64-mingw32

clean:
	rm -rf $(BUILD) $(ASAN) $(SCALAR) $(FUZZ)
