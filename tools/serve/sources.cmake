# rk7153 serve, the network server: part of the tool, included by
# tools/CMakeLists.txt. An optional protocol adds its files and its
# RK7153_HAVE_* definition here; unbuilt.cpp stands in for those left out.
target_sources(rk7153_cli_objects PRIVATE serve/access.cpp serve/commands_serve.cpp
  serve/gateway.cpp serve/log.cpp serve/scpi_raw.cpp serve/socket.cpp serve/unbuilt.cpp)
find_package(Threads REQUIRED)
target_link_libraries(rk7153_cli_objects PUBLIC Threads::Threads)
if(WIN32)
  target_link_libraries(rk7153_cli_objects PUBLIC ws2_32)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/http.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/vxi11.cmake)
