#!/bin/sh
# Configures and builds the tree with every part and the tests off: the codec
# library alone, which needs nothing but a compiler, CMake and zlib. Checks
# that no other package was looked for, then hands the build to the consumer
# test, which installs it and builds a program against it.
#
#   codec_only_test.sh SOURCE_DIR WORK_DIR C_COMPILER CXX_COMPILER
set -eu
source=$(cd "$1" && pwd)
work=$2
cc=$3
cxx=$4
rm -rf "$work"
mkdir -p "$work"
cmake -S "$source" -B "$work" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DBUILD_TESTING=OFF -DQPX_BUILD_CONVERTER=OFF -DQPX_BUILD_VIEWER=OFF -DQPX_BUILD_PLUGIN=OFF \
    -DQPX_BUILD_TOOL=OFF -DQPX_BUILD_DESKTOP=OFF -DQPX_BUILD_BENCH=OFF -DQPX_BUILD_DEMO=OFF \
    >"$work.configure.log" 2>&1 || { cat "$work.configure.log"; echo "FAILED: configure" >&2; exit 1; }
# What a find_package or pkg_check_modules of another dependency leaves in the cache.
if grep -E '^(PKG_CONFIG_EXECUTABLE|PNG_|JPEG_|TIFF_|GTEST|GTest_DIR|GMOCK|benchmark_DIR|X11_|GTK|OPENJP2)' \
        "$work/CMakeCache.txt"; then
    echo "FAILED: the codec-only configure looked for more than zlib" >&2
    exit 1
fi
cmake --build "$work" -j 4 >"$work.build.log" 2>&1 || { cat "$work.build.log"; echo "FAILED: build" >&2; exit 1; }
ls "$work/lib"
exec sh "$source/tests/lib/consumer_test.sh" "$work" "$source" "$cc"
