# Per-target warnings; -Werror behind TAVORA_WERROR. Floating-point
# contraction is off so results do not drift between compilers.
function(tavora_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
    -Wno-sign-conversion -ffp-contract=off)
  if(TAVORA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
