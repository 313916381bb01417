# Checks the desktop integration's data files with the desktop's own tools:
# the MIME package is well-formed XML, the viewer's .desktop file passes
# desktop-file-validate.
# Run as: cmake -DXMLLINT=<program> -DDESKTOP_FILE_VALIDATE=<program> -DMIME_PACKAGE=<qpx.xml>
#   -DDESKTOP_FILE=<QpxViewer.desktop> -P check_desktop_files.cmake
foreach(variable XMLLINT DESKTOP_FILE_VALIDATE MIME_PACKAGE DESKTOP_FILE)
  if(NOT ${variable} OR ${variable} MATCHES "NOTFOUND$")
    message(FATAL_ERROR "${variable} is not set (is its Debian package installed?)")
  endif()
endforeach()

execute_process(COMMAND ${XMLLINT} --noout ${MIME_PACKAGE}
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE failed)
if(failed OR NOT output STREQUAL "")
  message(FATAL_ERROR "xmllint refused ${MIME_PACKAGE}:\n${output}")
endif()

# desktop-file-validate exits 0 on mere hints; anything it prints is a finding.
execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${DESKTOP_FILE}
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE failed)
if(failed OR NOT output STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate refused ${DESKTOP_FILE}:\n${output}")
endif()
message(STATUS "MIME package and .desktop file are valid")
