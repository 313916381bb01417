# GoogleTest for the tests. A native build uses Debian's libraries; a cross
# build (Windows) or a 32-bit one compiles Debian's GoogleTest sources with
# its own compiler.
option(QPX_GOOGLETEST_FROM_SOURCE "Build GoogleTest from its sources" ${CMAKE_CROSSCOMPILING})
if(NOT QPX_GOOGLETEST_FROM_SOURCE)
  find_package(GTest REQUIRED)
  return()
endif()

set(QPX_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian's googletest package)")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${QPX_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Its code is not ours: none of our warnings. It names its targets GTest::gtest etc. itself.
foreach(library gtest gtest_main gmock gmock_main)
  target_compile_options(${library} PRIVATE -w)
endforeach()
