# Install-time writer of rk7153.pc, run from install(CODE): the paths are
# those of the prefix actually installed to (cmake --install --prefix),
# without DESTDIR, and normalised. Expects RK7153_PC_IN, RK7153_PC_OUT,
# RK7153_PC_LIBDIR, RK7153_PC_INCLUDEDIR, PROJECT_VERSION, PROJECT_DESCRIPTION;
# with RK7153_PC_RELOCATABLE (the Windows zip, unpacked anywhere) the prefix
# is the one above the .pc file's folder instead.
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
if(RK7153_PC_RELOCATABLE AND NOT IS_ABSOLUTE "${RK7153_PC_LIBDIR}")
  file(RELATIVE_PATH up "${prefix}/${RK7153_PC_LIBDIR}/pkgconfig" "${prefix}")
  string(REGEX REPLACE "/$" "" up "${up}")
  set(prefix "\${pcfiledir}/${up}")
endif()
configure_file(${RK7153_PC_IN} ${RK7153_PC_OUT} @ONLY)
