# VXI-11 (libtirpc, rpcgen) and DNS-SD announcements (avahi-client) for
# `rk7153 serve`. Each is AUTO like the tool's optional packages: built when
# its packages are found, else the server says which Debian package brings it
# (unbuilt.cpp). Included by sources.cmake; adds to the tool's objects.
set(RK7153_VXI11 AUTO CACHE STRING "VXI-11 in rk7153 serve: AUTO, ON or OFF")
set_property(CACHE RK7153_VXI11 PROPERTY STRINGS AUTO ON OFF)
set(RK7153_AVAHI AUTO CACHE STRING
  "DNS-SD announcements of rk7153 serve through avahi: AUTO, ON or OFF")
set_property(CACHE RK7153_AVAHI PROPERTY STRINGS AUTO ON OFF)

if(WIN32 AND (RK7153_VXI11 STREQUAL "ON" OR RK7153_AVAHI STREQUAL "ON"))
  message(FATAL_ERROR "rk7153 serve: VXI-11 and the announcements are not built on Windows")
endif()

set(rk7153_serve_dir ${CMAKE_CURRENT_LIST_DIR})
find_package(PkgConfig QUIET)

# One optional part: found or not, its line in the configure summary.
function(rk7153_serve_part mode found what need)
  if(found)
    message(STATUS "rk7153 serve: ${what} built")
  elseif(mode STREQUAL "ON")
    message(FATAL_ERROR "rk7153 serve: ${what} needs ${need}")
  elseif(NOT mode STREQUAL "OFF")
    message(STATUS "rk7153 serve: ${what} not built: it needs ${need}")
  endif()
endfunction()

set(rk7153_vxi11_found FALSE)
if(NOT WIN32 AND NOT RK7153_VXI11 STREQUAL "OFF")
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(TIRPC QUIET IMPORTED_TARGET libtirpc)
  endif()
  find_program(RK7153_RPCGEN rpcgen)
  if(TIRPC_FOUND AND RK7153_RPCGEN)
    set(rk7153_vxi11_found TRUE)
  endif()
endif()
if(NOT WIN32)
  rk7153_serve_part("${RK7153_VXI11}" ${rk7153_vxi11_found} "VXI-11"
    "libtirpc and rpcgen (Debian packages libtirpc-dev and rpcsvc-proto)")
endif()

if(rk7153_vxi11_found)
  # The header and XDR routines of our RPCL file, made at build time.
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/vxi11_gen)
  file(MAKE_DIRECTORY ${gen})
  add_custom_command(OUTPUT ${gen}/vxi11_prot.h ${gen}/vxi11_prot_xdr.c
    COMMAND ${CMAKE_COMMAND} -E copy ${rk7153_serve_dir}/vxi11.x ${gen}/vxi11_prot.x
    COMMAND ${CMAKE_COMMAND} -E rm -f ${gen}/vxi11_prot.h ${gen}/vxi11_prot_xdr.c
    COMMAND ${RK7153_RPCGEN} -h -o vxi11_prot.h vxi11_prot.x
    COMMAND ${RK7153_RPCGEN} -c -o vxi11_prot_xdr.c vxi11_prot.x
    WORKING_DIRECTORY ${gen} DEPENDS ${rk7153_serve_dir}/vxi11.x VERBATIM)
  add_library(rk7153_vxi11_xdr STATIC ${gen}/vxi11_prot_xdr.c)
  target_include_directories(rk7153_vxi11_xdr PUBLIC ${gen})
  target_link_libraries(rk7153_vxi11_xdr PUBLIC PkgConfig::TIRPC)
  # rpcgen's routines declare a buffer they do not always use.
  rk7153_warnings(rk7153_vxi11_xdr)
  target_compile_options(rk7153_vxi11_xdr PRIVATE -Wno-unused-variable)
  set_target_properties(rk7153_vxi11_xdr PROPERTIES POSITION_INDEPENDENT_CODE ON)

  target_sources(rk7153_cli_objects PRIVATE ${rk7153_serve_dir}/vxi11.cpp
    ${rk7153_serve_dir}/vxi11_device.cpp ${rk7153_serve_dir}/vxi11_hold.cpp
    ${rk7153_serve_dir}/vxi11_messages.cpp ${rk7153_serve_dir}/vxi11_net.cpp
    ${rk7153_serve_dir}/vxi11_rpc.cpp ${rk7153_serve_dir}/portmap.cpp)
  target_include_directories(rk7153_cli_objects PRIVATE ${gen})
  target_link_libraries(rk7153_cli_objects PUBLIC rk7153_vxi11_xdr PkgConfig::TIRPC)
  target_compile_definitions(rk7153_cli_objects PRIVATE RK7153_HAVE_VXI11)
endif()

set(rk7153_avahi_found FALSE)
if(NOT WIN32 AND NOT RK7153_AVAHI STREQUAL "OFF")
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(AVAHI_CLIENT QUIET IMPORTED_TARGET avahi-client)
  endif()
  set(rk7153_avahi_found ${AVAHI_CLIENT_FOUND})
endif()
if(NOT WIN32)
  rk7153_serve_part("${RK7153_AVAHI}" "${rk7153_avahi_found}" "DNS-SD announcements"
    "avahi-client (Debian package libavahi-client-dev)")
endif()
if(rk7153_avahi_found)
  target_sources(rk7153_cli_objects PRIVATE ${rk7153_serve_dir}/announce_avahi.cpp)
  target_link_libraries(rk7153_cli_objects PUBLIC PkgConfig::AVAHI_CLIENT)
  target_compile_definitions(rk7153_cli_objects PRIVATE RK7153_HAVE_AVAHI)
endif()
