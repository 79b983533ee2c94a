# The front panel of rk7153 serve (--http): cpp-httplib (Debian's
# libcpp-httplib-dev) serves the page, whose files in panel/ are built into
# the program. Without the library the tool builds without the panel, and
# unbuilt.cpp's make_http says which package brings it. Not on Windows.
if(WIN32)
  return()
endif()
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(CPPHTTPLIB QUIET IMPORTED_TARGET cpp-httplib)
endif()
if(NOT CPPHTTPLIB_FOUND)
  message(STATUS "rk7153 serve is built without its front panel (--http): it needs "
    "cpp-httplib (Debian package libcpp-httplib-dev)")
  return()
endif()

set(rk7153_panel_files
  ${CMAKE_CURRENT_LIST_DIR}/panel/index.html
  ${CMAKE_CURRENT_LIST_DIR}/panel/panel.css
  ${CMAKE_CURRENT_LIST_DIR}/panel/panel.js)
set(rk7153_panel_cpp ${CMAKE_CURRENT_BINARY_DIR}/http_assets.cpp)
add_custom_command(OUTPUT ${rk7153_panel_cpp}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${rk7153_panel_cpp} "-DFILES=${rk7153_panel_files}"
          -P ${CMAKE_CURRENT_LIST_DIR}/http_assets.cmake
  DEPENDS ${rk7153_panel_files} ${CMAKE_CURRENT_LIST_DIR}/http_assets.cmake VERBATIM)
target_sources(rk7153_cli_objects PRIVATE ${CMAKE_CURRENT_LIST_DIR}/http.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_panel.cpp ${rk7153_panel_cpp})
target_include_directories(rk7153_cli_objects PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(rk7153_cli_objects PRIVATE RK7153_HAVE_HTTP)
target_link_libraries(rk7153_cli_objects PUBLIC PkgConfig::CPPHTTPLIB)
