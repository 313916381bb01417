# Shared part of the mingw-w64 toolchain files. The including file sets
# QPX_MINGW_TRIPLET (x86_64-w64-mingw32 or i686-w64-mingw32) first.
#
# Every program and library is linked with the C and C++ runtimes inside it,
# so the only DLLs a build imports are Windows' own. Modules (the plug-in)
# and shared libraries get the same flags as executables: without them a
# module imports libstdc++-6.dll, libgcc_s and libwinpthread-1.dll.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1)

set(CMAKE_C_COMPILER ${QPX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QPX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QPX_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${QPX_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${QPX_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")

set(qpx_static_runtime "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${qpx_static_runtime}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${qpx_static_runtime}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${qpx_static_runtime}")

# Libraries and headers come from the mingw sysroot and from the cache of
# cross-built dependencies (tools/windows-deps.sh), never from the host.
set(QPX_WINDOWS_DEPS "$ENV{HOME}/.cache/qpx-windows-deps/${QPX_MINGW_TRIPLET}"
    CACHE PATH "Prefix of the cross-built static dependencies")
set(CMAKE_FIND_ROOT_PATH /usr/${QPX_MINGW_TRIPLET} ${QPX_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Only the static archives exist in the cache; prefer them everywhere.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a .lib)

# pkg-config reads the cache's .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} "${QPX_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Test programs run under Wine with a prefix of the build's own.
get_filename_component(qpx_source_root ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${qpx_source_root}/tools/wine-run.sh ${CMAKE_BINARY_DIR}/wine-prefix)
