# Warnings are errors for the project's own code in the development, test and fuzz builds
# (VISTORN_WERROR); a plain or release configuration only reports them, so a newer
# compiler's new warning never stops someone building the program. Third-party headers
# come in as SYSTEM.
option(VISTORN_WERROR "Treat compiler warnings in the project's own code as errors" OFF)

function(vistorn_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
  if(VISTORN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
