#!/bin/sh
# Cross-builds the libraries the Windows programs link (zlib, libdeflate,
# libpng, libjpeg-turbo, libtiff, OpenJPEG) as static libraries with the
# mingw-w64 compilers, from Debian's own source packages, into a cache that
# later builds reuse:
#
#   tools/windows-deps.sh TRIPLET      (x86_64-w64-mingw32 or i686-w64-mingw32)
#
# The result is ~/.cache/qpx-windows-deps/TRIPLET (QPX_WINDOWS_DEPS_CACHE
# moves the cache). It is built again only when the versions of the Linux
# -dev packages change, or this script does: the Windows builds use the same
# source versions as the Linux build's libraries, so both decode alike.
#
# `apt-get source` needs deb-src entries. They are made from the machine's own
# apt sources in a private apt configuration inside the cache; the system's
# apt configuration is never touched.
set -eu
triplet=${1:?usage: $0 x86_64-w64-mingw32|i686-w64-mingw32}
here=$(cd "$(dirname "$0")/.." && pwd)
cache=${QPX_WINDOWS_DEPS_CACHE:-$HOME/.cache/qpx-windows-deps}
prefix=$cache/$triplet
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

# Debian source package of each library, found through the -dev package the
# Linux build uses.
dev_packages="zlib1g-dev libdeflate-dev libpng-dev libjpeg62-turbo-dev libtiff-dev libopenjp2-7-dev"
arch=$(dpkg --print-architecture)
wanted=""
for dev in $dev_packages; do
    wanted="$wanted $(dpkg-query -W -f='${source:Package}=${source:Version}' "$dev:$arch")"
done
key="$wanted script=$(sha256sum "$0" | cut -c1-16)"

mkdir -p "$cache"
exec 9>"$cache/$triplet.lock"
flock 9
if [ -f "$prefix/.key" ] && [ "$(cat "$prefix/.key")" = "$key" ]; then
    exit 0
fi
started=$(date +%s)
echo "Building the Windows libraries for $triplet:$wanted"

# --- Sources --------------------------------------------------------------
# A private apt whose sources are the machine's own, as deb-src.
apt_dir=$cache/apt
rm -rf "$apt_dir"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >"$apt_dir/sources.list"
else
    : >"$apt_dir/sources.list"
fi
for f in /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >"$apt_dir/sources.list.d/${f##*/}"
done
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt_dir/sources.list.d/${f##*/}"
done
apt_private() {
    "$@" -q -o Dir::Etc::SourceList="$apt_dir/sources.list" \
        -o Dir::Etc::SourceParts="$apt_dir/sources.list.d" \
        -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" \
        -o APT::Sandbox::User="$(id -un)"
}
# A third-party repository without sources must not stop us; a missing
# Debian source shows when it is fetched.
apt_private apt-get update >/dev/null 2>&1 || true

# The installed version where the archive still has it, else the newest one
# it has (a mirror may lack the sources of an update).
sources=$cache/sources
mkdir -p "$sources"
fetch() { # NAME=VERSION -> prints the unpacked source folder
    name=${1%%=*} version=${1#*=}
    for v in "$version" $(apt_private apt-cache madison "$name" 2>/dev/null |
        awk -F'|' '$3 ~ /Sources/ {gsub(/ /, "", $2); print $2}' | sort -urV); do
        dir=$sources/${name}_${v#*:} # no epoch: make cannot take a colon in a path
        if [ ! -d "$dir" ]; then
            rm -rf "$dir.tmp" && mkdir -p "$dir.tmp"
            (cd "$dir.tmp" && apt_private apt-get source --only-source "$name=$v" >/dev/null 2>&1) || continue
            mv "$(find "$dir.tmp" -mindepth 1 -maxdepth 1 -type d)" "$dir" && rm -rf "$dir.tmp"
        fi
        echo "$dir"
        return 0
    done
    echo "no source of $name in the archive" >&2
    return 1
}

# --- Builds ---------------------------------------------------------------
work=$cache/build-$triplet
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix/include" "$prefix/lib/pkgconfig"
cc=$triplet-gcc-posix
toolchain=$here/cmake/toolchains/$triplet.cmake
built=""

cmake_build() { # NAME SOURCE [CMAKE OPTION...]
    name=$1 src=$2
    shift 2
    cmake -S "$src" -B "$work/$name" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DQPX_WINDOWS_DEPS="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_SHARED_LIBS=OFF "$@" >"$work/$name.log" 2>&1 &&
        cmake --build "$work/$name" -j "$jobs" >>"$work/$name.log" 2>&1 &&
        cmake --install "$work/$name" >>"$work/$name.log" 2>&1 ||
        { tail -30 "$work/$name.log" >&2; exit 1; }
}

for pkg in $wanted; do
    src=$(fetch "$pkg")
    name=${pkg%%=*}
    built="$built ${src##*/}"
    case $name in
    zlib)
        # The library's own sources compiled as they are; nothing to configure.
        mkdir -p "$work/zlib"
        for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback \
            inffast inflate inftrees trees uncompr zutil; do
            "$cc" -O2 -c "$src/$c.c" -o "$work/zlib/$c.o"
        done
        "$triplet-ar" rcs "$prefix/lib/libz.a" "$work"/zlib/*.o
        cp "$src/zlib.h" "$src/zconf.h" "$prefix/include/"
        version=$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$src/zlib.h")
        printf 'prefix=%s\nName: zlib\nDescription: zlib\nVersion: %s\nLibs: -L${prefix}/lib -lz\nCflags: -I${prefix}/include\n' \
            "$prefix" "$version" >"$prefix/lib/pkgconfig/zlib.pc"
        ;;
    libdeflate)
        cp -a "$src" "$work/libdeflate"
        make -C "$work/libdeflate" CC="$cc" AR="$triplet-ar" -j "$jobs" libdeflatestatic.lib >"$work/libdeflate.log" 2>&1 ||
            { tail -30 "$work/libdeflate.log" >&2; exit 1; }
        cp "$work/libdeflate/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
        cp "$src/libdeflate.h" "$prefix/include/"
        version=$(sed -n 's/^#define LIBDEFLATE_VERSION_STRING[[:space:]]*"\(.*\)"/\1/p' "$src/libdeflate.h")
        printf 'prefix=%s\nName: libdeflate\nDescription: libdeflate\nVersion: %s\nLibs: -L${prefix}/lib -ldeflate\nCflags: -I${prefix}/include\n' \
            "$prefix" "$version" >"$prefix/lib/pkgconfig/libdeflate.pc"
        ;;
    libpng1.6)
        cmake_build libpng "$src" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF
        ;;
    libjpeg-turbo)
        # The SIMD code is assembled with nasm; without it the C code is used.
        simd=OFF
        command -v nasm >/dev/null && simd=ON
        cmake_build libjpeg "$src" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=$simd
        ;;
    tiff)
        # Only the codecs the TIFF reader accepts: JPEG, Deflate, LZW, PackBits.
        cmake_build libtiff "$src" -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
            -Dcxx=OFF -Djpeg=ON -Dzlib=ON -Dlzw=ON -Dpackbits=ON -Dold-jpeg=OFF -Djpeg12=OFF \
            -Dccitt=OFF -Dthunder=OFF -Dnext=OFF -Dlogluv=OFF -Dmdi=OFF -Dpixarlog=OFF \
            -Dlibdeflate=OFF -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Dsphinx=OFF
        ;;
    openjpeg2)
        # Users of the static library define OPJ_STATIC too.
        cmake_build openjpeg "$src" -DBUILD_STATIC_LIBS=ON -DBUILD_CODEC=OFF -DBUILD_TESTING=OFF \
            -DBUILD_PKGCONFIG_FILES=ON
        ;;
    esac
done

rm -rf "$work"
echo "$key" >"$prefix/.key"
echo "$built" >"$prefix/.built-from"
echo "Built the Windows libraries for $triplet in $(($(date +%s) - started)) s:$built"
