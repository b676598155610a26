# Warnings for the project's own code only (third-party headers come in as system headers).
function(vornak_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
