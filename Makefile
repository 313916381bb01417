# QPX toolchain: the two quick-start targets (`make demo`, `make test`) and the benchmarks.
# Every target first installs what is missing from debian-packages.txt, then builds.
# The Windows builds cross-compile with mingw-w64 and run their tests under Wine.

JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
BUILD     := build
ASAN      := build-asan
FUZZ      := build-fuzz

.PHONY: all deps build demo test test-release test-sanitize bench fuzz windows-deps clean

all: build

deps:
	@./tools/install-packages.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

demo: build
	@./tools/demo.sh $(BUILD)

test: test-release test-sanitize

test-release: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite once more with AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps
	@cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DQPX_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN) -j $(JOBS)
	@cd $(ASAN) && ctest --output-on-failure -j $(JOBS)

bench: build
	@./tools/bench.sh $(BUILD)

# libFuzzer targets (clang); `make fuzz FUZZ_SECONDS=600` runs each one for a while.
FUZZ_SECONDS ?= 60
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQPX_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ) -j $(JOBS)
	@./tools/fuzz.sh $(FUZZ) $(FUZZ_SECONDS)

# The static Windows libraries for both targets, built once into a cache
# (~/.cache/qpx-windows-deps) from Debian's source packages.
windows-deps: deps
	@JOBS=$(JOBS) ./tools/windows-deps.sh x86_64-w64-mingw32
	@JOBS=$(JOBS) ./tools/windows-deps.sh i686-w64-mingw32

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZ)
