# Checks the built gdk-pixbuf module: it exports gdk-pixbuf's two entry
# points and nothing else (the codec inside stays hidden).
# Run as: cmake -DMODULE=<library> -DNM=<nm> -P check_module_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${MODULE}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} failed on ${MODULE}")
endif()
string(REGEX REPLACE "\n$" "" symbols "${symbols}")
string(REPLACE "\n" ";" lines "${symbols}")
set(exported)
foreach(line IN LISTS lines)
  string(REGEX MATCH "[^ ]+$" name "${line}")
  list(APPEND exported ${name})
endforeach()
list(SORT exported)
if(NOT exported STREQUAL "fill_info;fill_vtable")
  message(FATAL_ERROR "exports differ.\nexpected: fill_info;fill_vtable\nfound:    ${exported}")
endif()
message(STATUS "exports: ${exported}")
