# Warnings are errors in every target of ours; third-party headers come in as system includes.
function(qz_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
endfunction()
