# Warnings are errors for the project's own code; third-party headers come in as SYSTEM.
function(vistorn_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Werror)
endfunction()
