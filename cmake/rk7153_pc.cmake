# Install-time writer of rk7153.pc, run from install(CODE): the paths are
# those of the prefix actually installed to (cmake --install --prefix),
# without DESTDIR, and normalised. Expects RK7153_PC_IN, RK7153_PC_OUT,
# RK7153_PC_LIBDIR, RK7153_PC_INCLUDEDIR, PROJECT_VERSION, PROJECT_DESCRIPTION.
function(rk7153_pc_normal var)
  set(path "${${var}}")
  if(COMMAND cmake_path)
    cmake_path(NORMAL_PATH path)
  endif()
  string(REGEX REPLACE "/+" "/" path "${path}")
  string(REGEX REPLACE "(.)/$" "\\1" path "${path}")
  set(${var} "${path}" PARENT_SCOPE)
endfunction()

set(prefix "${CMAKE_INSTALL_PREFIX}")
rk7153_pc_normal(prefix)
foreach(dir libdir includedir)
  string(TOUPPER ${dir} name)
  set(${dir} "${RK7153_PC_${name}}")
  rk7153_pc_normal(${dir})
  if(NOT IS_ABSOLUTE "${${dir}}")
    set(${dir} "\${prefix}/${${dir}}")
  endif()
endforeach()
configure_file(${RK7153_PC_IN} ${RK7153_PC_OUT} @ONLY)
