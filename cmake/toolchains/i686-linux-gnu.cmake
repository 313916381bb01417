# 32-bit Linux on a 64-bit Debian machine (gcc-multilib and the i386 -dev
# packages): the codec and the plug-in at the size_t of the 32-bit plug-in,
# with the sanitizers that Windows builds lack.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(FIND_LIBRARY_USE_LIB64_PATHS OFF)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")
# Debian's GoogleTest libraries are 64-bit: its sources are built instead.
set(QPX_GOOGLETEST_FROM_SOURCE ON CACHE BOOL "")
