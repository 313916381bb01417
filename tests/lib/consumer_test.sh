#!/bin/sh
# Installs a build into a fresh prefix outside the build tree, then builds the
# consumer program (tests/lib/consumer) against that prefix alone: with
# pkg-config (shared, and static through Libs.private) and with CMake's
# find_package(Qpx) (Qpx::qpx and Qpx::qpx_static). Each program encodes,
# decodes and compares a picture. Last, no installed text file and no
# installed binary's run path may name the source or build tree.
#
#   consumer_test.sh BUILD_DIR SOURCE_DIR C_COMPILER [C_FLAGS [TOOLCHAIN_FILE]]
set -eu
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
cc=$3
flags=${4:-}
toolchain=${5:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/qpx-consumer.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
consumer=$source/tests/lib/consumer

step() { echo "== $*"; }
fail() { echo "FAILED: $*" >&2; exit 1; }

step "install $build into $prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install"; }
pc=$(find "$prefix" -name qpx.pc)
[ -n "$pc" ] || fail "no qpx.pc installed"
[ -n "$(find "$prefix" -path '*/cmake/Qpx/QpxConfig.cmake')" ] || fail "no QpxConfig.cmake installed"

step "pkg-config ($pc)"
# Only the installed prefix is visible to pkg-config.
export PKG_CONFIG_LIBDIR="$(dirname "$pc")"
unset PKG_CONFIG_PATH || true
libdir=$(pkg-config --variable=libdir qpx)
# shellcheck disable=SC2046,SC2086
$cc $flags -std=c99 -Wall -Wextra -pedantic -Werror -o "$work/by-pkg-config" "$consumer/consumer.c" \
    $(pkg-config --cflags --libs qpx)
LD_LIBRARY_PATH="$libdir" "$work/by-pkg-config" || fail "the pkg-config program"
ldd_out=$(LD_LIBRARY_PATH="$libdir" ldd "$work/by-pkg-config")
echo "$ldd_out" | grep -q "libqpx.so.* => $libdir/" || fail "the pkg-config program does not load the installed libqpx.so"

# Static: the archive in place of -lqpx, the rest of the static link line as qpx.pc gives it.
static_libs=""
for word in $(pkg-config --static --libs qpx); do
    case $word in
        -lqpx) static_libs="$static_libs $libdir/libqpx.a" ;;
        *) static_libs="$static_libs $word" ;;
    esac
done
# shellcheck disable=SC2086
$cc $flags -std=c99 -o "$work/by-pkg-config-static" "$consumer/consumer.c" $(pkg-config --cflags qpx) $static_libs
"$work/by-pkg-config-static" || fail "the static pkg-config program"
if ldd "$work/by-pkg-config-static" | grep -q libqpx; then fail "the static program loads libqpx.so"; fi

step "find_package(Qpx)"
unset PKG_CONFIG_LIBDIR
set --
if [ -n "$toolchain" ]; then set -- "-DCMAKE_TOOLCHAIN_FILE=$toolchain"; fi
cmake -S "$consumer" -B "$work/cmake-build" "$@" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_BUILD_TYPE=Release \
    >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configure of the CMake consumer"; }
grep -q "Qpx package: $prefix/" "$work/configure.log" || { cat "$work/configure.log"; fail "Qpx found outside the prefix"; }
cmake --build "$work/cmake-build" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "build of the CMake consumer"; }
"$work/cmake-build/qpx_consumer" || fail "the find_package program (Qpx::qpx)"
"$work/cmake-build/qpx_consumer_static" || fail "the find_package program (Qpx::qpx_static)"

step "no path of the source or build tree in the installed files"
find "$prefix" -type f | while read -r file; do
    if grep -Iq . "$file"; then
        if grep -q -e "$source" -e "$build" "$file"; then fail "$file names the tree: $(grep -e "$source" -e "$build" "$file" | head -1)"; fi
    elif readelf -h "$file" >/dev/null 2>&1; then
        if readelf -d "$file" 2>/dev/null | grep -E 'R(UN)?PATH' | grep -q -e "$source" -e "$build"; then
            fail "$file has a run path into the tree"
        fi
    fi
done
echo "installed files:"
(cd "$prefix" && find . -type f -o -type l | sort)
