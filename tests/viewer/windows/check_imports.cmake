# Checks that a Windows program imports only DLLs of Windows itself (the C
# and C++ runtimes are linked into it) and not msimg32.dll, which it looks up
# at run time so that it starts where the library is missing.
#
#   cmake -DOBJDUMP=... -DPROGRAM=... -P check_imports.cmake
cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "objdump -p ${PROGRAM} failed")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
set(allowed kernel32.dll user32.dll gdi32.dll comctl32.dll ole32.dll msvcrt.dll advapi32.dll shell32.dll)
foreach(line IN LISTS lines)
  string(REPLACE "DLL Name: " "" name "${line}")
  string(STRIP "${name}" name)
  string(TOLOWER "${name}" name)
  if(NOT name IN_LIST allowed)
    message(FATAL_ERROR "${PROGRAM} imports ${name}")
  endif()
  list(APPEND names ${name})
endforeach()
message(STATUS "imports: ${names}")
