# Packages (scripts/package): on Linux three Debian packages, one per group
# of install components; for Windows one zip and one installer of
# everything installed, for each of 32 and 64 bits.
set(CPACK_PACKAGE_NAME rk7153)
set(CPACK_PACKAGE_VENDOR "the rk7153 developers")
set(RK7153_PACKAGE_CONTACT "the rk7153 developers <rk7153@example.org>" CACHE STRING
  "Maintainer named in the packages")
set(CPACK_PACKAGE_CONTACT "${RK7153_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # The Python wheel of this width, with its DLL inside (rk7153/win32/ or
  # rk7153/win64/), which scripts/build-windows makes.
  set(RK7153_WINDOWS_WHEEL "" CACHE FILEPATH "Python wheel for the Windows zip")
  if(RK7153_WINDOWS_WHEEL)
    install(FILES ${RK7153_WINDOWS_WHEEL} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/rk7153/wheels
      COMPONENT python)
  endif()
  set(CPACK_GENERATOR ZIP NSIS)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(RK7153_WINDOWS_WIDTH 64-bit)
    set(CPACK_PACKAGE_FILE_NAME rk7153-${PROJECT_VERSION}-win64)
  else()
    set(RK7153_WINDOWS_WIDTH 32-bit)
    set(CPACK_PACKAGE_FILE_NAME rk7153-${PROJECT_VERSION}-win32)
  endif()
  include(${PROJECT_SOURCE_DIR}/cmake/rk7153_nsis.cmake)
  include(CPack)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(RK7153_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Programs of the tools package that link the library find it in the
# staging tree of the runtime package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${PROJECT_BINARY_DIR}/packages/_CPack_Packages/Linux/DEB/${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-Linux/lib${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})

set(CPACK_DEBIAN_LIB_PACKAGE_NAME librk7153-${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME librk7153-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "librk7153-${PROJECT_VERSION_MAJOR} (= ${RK7153_DEB_VERSION})")
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME rk7153-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "librk7153-${PROJECT_VERSION_MAJOR} (= ${RK7153_DEB_VERSION})")
# The Python package: pure Python, loads librk7153.so.1 of the same version.
set(CPACK_DEBIAN_PYTHON3_PACKAGE_NAME python3-rk7153)
set(CPACK_DEBIAN_PYTHON3_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON3_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON3_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PYTHON3_PACKAGE_DEPENDS
  "librk7153-${PROJECT_VERSION_MAJOR} (= ${RK7153_DEB_VERSION}), python3:any (>= 3.8)")
# Byte code compiled at install and removed before removal, as Debian's
# Python packages do.
set(CPACK_DEBIAN_PYTHON3_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/debian/python3-rk7153/postinst
  ${PROJECT_SOURCE_DIR}/debian/python3-rk7153/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The loader's cache is refreshed by dpkg's ldconfig trigger (scripts/package
# drops the ldconfig scripts CPack adds beside it).
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/debian/librk7153-1/triggers
  ${PROJECT_BINARY_DIR}/debian/librk7153-1/symbols ${PROJECT_BINARY_DIR}/debian/librk7153-1/shlibs)

# The library's symbols and shlibs files follow its version nodes
# (src/rk7153.map): a function of node RK7153_1.N first shipped in 1.N.0, so
# a program that calls only 1.0's functions depends on librk7153-1 (>= 1.0.0),
# and shlibs names the newest node's version.
file(READ ${PROJECT_SOURCE_DIR}/src/rk7153.map rk7153_map)
string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" rk7153_map "${rk7153_map}")
# Its semicolons would split CMake's lists.
string(REPLACE ";" " " rk7153_map "${rk7153_map}")
string(REGEX MATCHALL "RK7153_[0-9]+\\.[0-9]+[ \t\n]*{[^}]*}" rk7153_nodes "${rk7153_map}")
set(rk7153_symbols "")
set(rk7153_newest 0)
foreach(node IN LISTS rk7153_nodes)
  string(REGEX MATCH "^RK7153_([0-9]+)\\.([0-9]+)" name "${node}")
  set(since ${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.0)
  if(NOT CMAKE_MATCH_1 EQUAL PROJECT_VERSION_MAJOR OR since VERSION_GREATER PROJECT_VERSION)
    message(FATAL_ERROR "src/rk7153.map: node ${name} does not belong to version ${PROJECT_VERSION}")
  endif()
  if(since VERSION_GREATER rk7153_newest)
    set(rk7153_newest ${since})
  endif()
  list(APPEND rk7153_symbols "${name}@${name} ${since}")
  string(REGEX REPLACE "^[^{]*{" "" node "${node}")
  string(REGEX REPLACE "local:.*" "" node "${node}")
  string(REGEX REPLACE "global:" "" node "${node}")
  string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" functions "${node}")
  foreach(function IN LISTS functions)
    list(APPEND rk7153_symbols "${function}@${name} ${since}")
  endforeach()
endforeach()
if(NOT rk7153_symbols)
  message(FATAL_ERROR "src/rk7153.map: no version node found")
endif()
list(SORT rk7153_symbols)
list(JOIN rk7153_symbols "\n " rk7153_symbols)
set(rk7153_soname librk7153.so.${PROJECT_VERSION_MAJOR})
file(WRITE ${PROJECT_BINARY_DIR}/debian/librk7153-1/symbols
  "${rk7153_soname} librk7153-${PROJECT_VERSION_MAJOR} #MINVER#\n"
  "* Build-Depends-Package: librk7153-dev\n ${rk7153_symbols}\n")
file(WRITE ${PROJECT_BINARY_DIR}/debian/librk7153-1/shlibs
  "librk7153 ${PROJECT_VERSION_MAJOR} librk7153-${PROJECT_VERSION_MAJOR} (>= ${rk7153_newest})\n")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/rk7153.map)

# Debian wants its copyright file and a changelog in each package's own
# documentation directory; a plain install leaves them out.
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog rk7153_changelog_head LIMIT_COUNT 1)
if(NOT rk7153_changelog_head MATCHES "^rk7153 \\(${RK7153_DEB_VERSION}\\) ")
  message(FATAL_ERROR "debian/changelog begins with '${rk7153_changelog_head}', "
    "not with 'rk7153 (${RK7153_DEB_VERSION})'")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/debian/changelog)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/debian)
execute_process(COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/debian/changelog
  OUTPUT_FILE ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz RESULT_VARIABLE rk7153_gzip)
if(rk7153_gzip)
  message(FATAL_ERROR "gzip of debian/changelog failed: ${rk7153_gzip}")
endif()
foreach(pair runtime:LIB development:DEV tools:TOOLS python3:PYTHON3)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 component)
  list(GET pair 1 group)
  install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${group}_PACKAGE_NAME}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

# rk7153 serve's systemd unit, shipped disabled, and its options, a conffile.
# Only in the package: the unit names /usr/bin/rk7153.
install(FILES "${PROJECT_SOURCE_DIR}/debian/rk7153-tools/rk7153-serve@.service"
  DESTINATION lib/systemd/system COMPONENT tools EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/debian/rk7153-tools/rk7153-serve.default
  DESTINATION /etc/default RENAME rk7153-serve COMPONENT tools EXCLUDE_FROM_ALL)
set(CPACK_DEBIAN_TOOLS_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/debian/rk7153-tools/conffiles)

# Debian keeps man pages compressed; a plain install leaves them as they are.
install(CODE "
  file(GLOB pages \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man*/*.[0-9]\")
  foreach(page IN LISTS pages)
    execute_process(COMMAND gzip -9nf \"\${page}\" RESULT_VARIABLE status)
    if(status)
      message(FATAL_ERROR \"gzip of \${page} failed: \${status}\")
    endif()
  endforeach()
" COMPONENT tools EXCLUDE_FROM_ALL)

# Each package's first line is its own synopsis; CPack would put the
# project's description above each of them.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_DEBIAN_LIB_DESCRIPTION "RK7153 calibrator driver - shared library
The shared library librk7153.so.1 remote-controls the calibrator over
the serial link (COM1 to COM4, or a device server) and the GPIB link (an
NI-488.2-compatible library loaded at run time).")
set(CPACK_DEBIAN_DEV_DESCRIPTION "RK7153 calibrator driver - development files
Development files: the header rk7153.h, the CMake package
(find_package(rk7153)), the pkg-config file, the examples and the API
reference (HTML).")
set(CPACK_DEBIAN_PYTHON3_DESCRIPTION "RK7153 calibrator driver - Python 3 package
The rk7153 Python package: rk7153.open() of a serial device, a
device server or a GPIB address, every driver function as a method, named
results, enums and an exception per kind of failure, over librk7153 (ctypes).")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "RK7153 calibrator driver - command-line tool and simulators
Tools: rk7153, the command-line tool (one-shot commands, typed
subcommands, an SCPI terminal, snapshots); rk7153-sim, a simulated calibrator
on a pseudo-terminal or a TCP port, and a simulated GPIB library (in
/usr/lib/<triplet>/rk7153/) for developing and testing callers without the
instrument.")

# The prefix install's copy of the Python package (share/rk7153) is no
# Debian package's: python3-rk7153 holds it in dist-packages.
get_cmake_property(CPACK_COMPONENTS_ALL COMPONENTS)
list(REMOVE_ITEM CPACK_COMPONENTS_ALL python)

include(CPack)
cpack_add_component_group(lib)
cpack_add_component_group(dev)
cpack_add_component_group(tools)
cpack_add_component(runtime GROUP lib)
cpack_add_component(development GROUP dev DEPENDS runtime)
cpack_add_component(documentation GROUP dev)
cpack_add_component(tools GROUP tools DEPENDS runtime)
cpack_add_component_group(python3)
cpack_add_component(python3 GROUP python3 DEPENDS runtime)
