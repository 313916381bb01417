# Makes what the desktop tests run against, in OUT_DIR:
#  - loaders.cache: gdk-pixbuf's loaders cache, written by gdk-pixbuf-query-loaders,
#    for the built QPX module and the system's own modules;
#  - share/mime: a shared MIME database with the QPX type, written by
#    update-mime-database from our package file.
# Run as: cmake -DQUERY_LOADERS=<program> -DMODULE=<built module> -DSYSTEM_MODULE_DIR=<dir>
#   -DMIME_PACKAGE=<qpx.xml> -DUPDATE_MIME_DATABASE=<program> -DOUT_DIR=<dir>
#   [-DPRELOAD=<sanitizer runtimes>] -P make_test_environment.cmake
foreach(variable QUERY_LOADERS MODULE MIME_PACKAGE UPDATE_MIME_DATABASE OUT_DIR)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${OUT_DIR})
file(MAKE_DIRECTORY ${OUT_DIR})

set(modules ${MODULE})
if(SYSTEM_MODULE_DIR)
  file(GLOB system_modules ${SYSTEM_MODULE_DIR}/*.so)
  list(APPEND modules ${system_modules})
endif()
# A module built with sanitizers needs their runtimes in the process that
# loads it; the query program is not built with them.
set(environment)
if(PRELOAD)
  set(environment ${CMAKE_COMMAND} -E env "LD_PRELOAD=${PRELOAD}" "ASAN_OPTIONS=detect_leaks=0")
endif()
execute_process(COMMAND ${environment} ${QUERY_LOADERS} ${modules}
  OUTPUT_FILE ${OUT_DIR}/loaders.cache.part
  ERROR_VARIABLE query_errors
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${QUERY_LOADERS} failed (${failed}): ${query_errors}")
endif()
file(READ ${OUT_DIR}/loaders.cache.part cache)
if(NOT cache MATCHES "\"${MODULE}\"\n\"qpx\"")
  message(FATAL_ERROR "the loaders cache does not list the QPX module:\n${cache}\n${query_errors}")
endif()
file(RENAME ${OUT_DIR}/loaders.cache.part ${OUT_DIR}/loaders.cache)

file(MAKE_DIRECTORY ${OUT_DIR}/share/mime/packages)
file(COPY ${MIME_PACKAGE} DESTINATION ${OUT_DIR}/share/mime/packages)
execute_process(COMMAND ${UPDATE_MIME_DATABASE} ${OUT_DIR}/share/mime
  OUTPUT_VARIABLE mime_output ERROR_VARIABLE mime_output RESULT_VARIABLE failed)
if(failed OR mime_output MATCHES "[Ee]rror|[Ww]arning")
  message(FATAL_ERROR "update-mime-database refused the MIME package:\n${mime_output}")
endif()
message(STATUS "loaders cache and MIME database in ${OUT_DIR}")
