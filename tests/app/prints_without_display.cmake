# Runs a program with no display to reach (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM unset), as over
# ssh or in a package's check, and requires status 0 and standard output matching EXPECTED (a regular
# expression):
#   cmake -DPROGRAM=path -DARGS=--version -DEXPECTED=regex -P prints_without_display.cmake
foreach(var PROGRAM ARGS EXPECTED)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "prints_without_display.cmake needs -D${var}=...")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
                        "${PROGRAM}" ${ARGS}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ${ARGS} ended with ${status}: ${err}")
endif()
if(NOT out MATCHES "${EXPECTED}")
  message(FATAL_ERROR "${PROGRAM} ${ARGS} printed \"${out}\", not text matching \"${EXPECTED}\"")
endif()
