/* How the functions of libqpx's C interface are exported.
 *
 * The library is built with every symbol hidden; QPX_EXPORT marks the public
 * ones. With GCC and Clang on ELF systems that is default visibility. With
 * Windows compilers (MinGW, MSVC) the DLL exports them, and a program that
 * links the DLL imports them; a program that links the static library defines
 * QPX_STATIC before including qpx.h (the CMake target Qpx::qpx_static does).
 */
#ifndef QPX_QPX_EXPORT_H
#define QPX_QPX_EXPORT_H

#if defined(_MSC_VER) || defined(__MINGW32__) || defined(__CYGWIN__)
#  if defined(QPX_BUILDING_LIBRARY)
#    define QPX_EXPORT __declspec(dllexport)
#  elif defined(QPX_STATIC)
#    define QPX_EXPORT
#  else
#    define QPX_EXPORT __declspec(dllimport)
#  endif
#elif defined(__GNUC__) || defined(__clang__)
#  define QPX_EXPORT __attribute__((visibility("default")))
#else
#  define QPX_EXPORT
#endif

/* C++ callers may rely on it: no exception leaves a function of the library. */
#if defined(__cplusplus)
#  define QPX_NOEXCEPT noexcept
#else
#  define QPX_NOEXCEPT
#endif

#endif /* QPX_QPX_EXPORT_H */
