# QPX toolchain: the two quick-start targets (`make demo`, `make test`) and the benchmarks.
# Every target first installs what is missing from debian-packages.txt, then builds.
# The Windows builds cross-compile with mingw-w64 and run their tests under Wine.

JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
BUILD     := build
ASAN      := build-asan
FUZZ      := build-fuzz
SCALAR    := build-scalar
M32       := build-m32
WIN64     := build-win64
WIN32     := build-win32

# Progress and results, not make's chatter: no directory lines from the builds
# CMake starts, one progress line a target instead of one a source file.
MAKEFLAGS += --no-print-directory
CONFIGURE := -DCMAKE_RULE_MESSAGES=OFF

.PHONY: all deps build demo test test-release test-sanitize test-scalar test-m32 bench fuzz \
        windows-deps windows-configure windows test-windows clean

all: build

deps:
	@./tools/install-packages.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

demo: build
	@./tools/demo.sh $(BUILD)

test: test-release test-sanitize test-scalar test-m32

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

# The codec and the plug-in once more in a 32-bit build (the size_t of the
# 32-bit Windows plug-in) with the sanitizers.
test-m32: deps
	@cmake -S . -B $(M32) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Debug \
	    -DQPX_SANITIZE=ON -DQPX_WITH_LOADERS=OFF -DQPX_BUILD_CONVERTER=OFF -DQPX_BUILD_VIEWER=OFF -DQPX_BUILD_TOOL=OFF \
	    -DQPX_BUILD_DESKTOP=OFF -DQPX_BUILD_BENCH=OFF -DQPX_BUILD_DEMO=OFF $(CONFIGURE) >/dev/null
	@cmake --build $(M32) -j $(JOBS)
	@./tools/run-tests.sh $(M32) $(JOBS)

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

# Windows builds with mingw-w64: the 64-bit programs (and a 64-bit plug-in)
# in $(WIN64), the 32-bit plug-in in $(WIN32). Their tests are listed when
# ctest runs them under Wine, so building needs no Wine.
WINDOWS_OPTIONS := -DCMAKE_BUILD_TYPE=Release -DQPX_BUILD_TOOL=OFF -DQPX_BUILD_DESKTOP=OFF -DQPX_BUILD_BENCH=OFF \
                   -DQPX_BUILD_DEMO=OFF -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST $(CONFIGURE)
windows-configure: windows-deps
	@cmake -S . -B $(WIN64) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake $(WINDOWS_OPTIONS) >/dev/null
	@cmake -S . -B $(WIN32) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-w64-mingw32.cmake $(WINDOWS_OPTIONS) \
	    -DQPX_BUILD_CONVERTER=OFF -DQPX_BUILD_VIEWER=OFF >/dev/null

# $(WIN64)/bin/QpxConverter.exe, QpxViewer.exe and Xqpx.usr, $(WIN32)/bin/Xqpx.usr.
windows: windows-configure
	@cmake --build $(WIN64) -j $(JOBS) --target deliverables
	@cmake --build $(WIN32) -j $(JOBS) --target deliverables

# Both Windows builds with their tests, run under Wine (a prefix in each build
# folder, its session up for the whole run); then the demo's conversions by QpxConverter.exe and by the Linux
# build, compared byte for byte.
test-windows: build windows-configure
	@cmake --build $(WIN64) -j $(JOBS)
	@cmake --build $(WIN32) -j $(JOBS)
	@for build in $(WIN64) $(WIN32); do \
	    ./tools/wine-session.sh start $$build/wine-prefix || exit 1; \
	    status=0; ./tools/run-tests.sh $$build $(JOBS) || status=$$?; \
	    ./tools/wine-session.sh stop $$build/wine-prefix; \
	    [ $$status -eq 0 ] || exit $$status; \
	done
	@./tools/compare-windows-converter.sh $(BUILD) $(WIN64)

clean:
	rm -rf $(BUILD) $(ASAN) $(SCALAR) $(FUZZ) $(M32) $(WIN64) $(WIN32)
