# Checks a Windows build of the plug-in (a PE file) with objdump -p: it exports
# exactly the ten functions of XnView's plug-in interface by their plain names
# (no @n decoration), and imports only Windows' own DLLs, so it runs on a clean
# Windows with nothing beside it.
# Run as: cmake -DPLUGIN=<library> -DOBJDUMP=<objdump> -P check_exports_pe.cmake
set(expected
  gfpGetPluginInfo
  gfpLoadPictureExit
  gfpLoadPictureGetColormap
  gfpLoadPictureGetInfo
  gfpLoadPictureGetLine
  gfpLoadPictureInit
  gfpSavePictureExit
  gfpSavePictureInit
  gfpSavePictureIsSupported
  gfpSavePicturePutLine)
set(system_dlls KERNEL32.dll msvcrt.dll USER32.dll ADVAPI32.dll SHELL32.dll)

execute_process(COMMAND ${OBJDUMP} -p ${PLUGIN} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} failed on ${PLUGIN}")
endif()

# The export table: "[Ordinal/Name Pointer] Table" and then lines "\t[   0] name".
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" start)
if(start LESS 0)
  message(FATAL_ERROR "${PLUGIN} exports nothing")
endif()
string(SUBSTRING "${dump}" ${start} -1 table)
string(REGEX MATCHALL "\n\t\\[ *[0-9]+\\] [^\n]+" entries "${table}")
set(exported)
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^\n\t\\[ *[0-9]+\\] " "" name "${entry}")
  list(APPEND exported ${name})
endforeach()
list(SORT exported)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exports differ.\nexpected: ${expected}\nfound:    ${exported}")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
set(imported)
foreach(line IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${line}")
  list(FIND system_dlls ${dll} known)
  if(known LESS 0)
    message(FATAL_ERROR "the plug-in imports ${dll}, which is not a Windows system DLL")
  endif()
  list(APPEND imported ${dll})
endforeach()
message(STATUS "exports: ${exported}")
message(STATUS "imports: ${imported}")
