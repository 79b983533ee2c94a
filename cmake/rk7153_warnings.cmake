# Warnings are set per target, so a project that adds ours with
# add_subdirectory() keeps its own flags. They become errors only when asked
# for (our CI does): a user's build must not break on a newer compiler's
# warning.
include_guard(GLOBAL)
option(RK7153_WERROR "Treat compiler warnings as errors" OFF)

function(rk7153_warnings)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${RK7153_WERROR}>:-Werror>)
  endforeach()
endfunction()
