# Warnings in every target of ours; third-party headers come in as system includes. They stop the build
# only where the project's own checks run (QZ_WERROR: the test script, CI, developers), never on a
# user's or a packager's machine, whose compiler may warn about things ours does not.
option(QZ_WERROR "Treat compiler warnings as errors" OFF)

function(qz_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(QZ_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
