# Installs the desktop component into a fresh prefix and checks where each
# file lands: the data files under share/, the loader in gdk-pixbuf's module
# folder re-rooted below the prefix, and no path of the build tree inside.
# Run as: cmake -DBUILD_DIR=<build> -DPREFIX=<empty folder> -DREADELF=<readelf>
#   (-DSYSTEM_MODULE_DIR=<gdk-pixbuf's module folder> -DPIXBUF_PREFIX=<gdk-pixbuf's prefix>
#    | -DMODULE_DIR=<the folder chosen, relative to the prefix>) -P check_install.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --component desktop --prefix ${PREFIX}
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "install failed:\n${output}")
endif()

if(MODULE_DIR)
  set(module_dir ${MODULE_DIR})
else()
  # gdk-pixbuf's own folder with its prefix taken off.
  string(LENGTH "${PIXBUF_PREFIX}/" prefix_length)
  string(SUBSTRING "${SYSTEM_MODULE_DIR}" 0 ${prefix_length} head)
  if(NOT head STREQUAL "${PIXBUF_PREFIX}/")
    message(FATAL_ERROR "gdk-pixbuf's module folder ${SYSTEM_MODULE_DIR} is not below its prefix ${PIXBUF_PREFIX}")
  endif()
  string(SUBSTRING "${SYSTEM_MODULE_DIR}" ${prefix_length} -1 module_dir)
endif()
set(expected
  share/mime/packages/qpx.xml
  share/thumbnailers/qpx.thumbnailer
  share/applications/QpxViewer.desktop
  ${module_dir}/libpixbufloader-qpx.so)
file(GLOB_RECURSE installed RELATIVE ${PREFIX} ${PREFIX}/*)
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed files differ.\nexpected: ${expected}\nfound:    ${installed}")
endif()

# Data files are read as text; the module's search path is in its dynamic
# section (the debug information of a debug build names the build tree, as
# it should).
foreach(path IN LISTS installed)
  if(path MATCHES "\\.so$")
    execute_process(COMMAND ${READELF} -d ${PREFIX}/${path} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${READELF} failed on ${path}")
    endif()
    string(REGEX MATCHALL "\\((RPATH|RUNPATH)\\)[^\n]*" leaks "${dynamic}")
  else()
    file(STRINGS ${PREFIX}/${path} leaks REGEX "${BUILD_DIR}")
  endif()
  if(leaks)
    message(FATAL_ERROR "${path} names the build tree: ${leaks}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
message(STATUS "installed: ${installed}")
