# Cross build for 64-bit Windows with Debian's x86_64-w64-mingw32 compilers.
# The posix thread model: the simulated GPIB library uses std::mutex, which
# the win32 model of this compiler version does not provide.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(RK7153_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${RK7153_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RK7153_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${RK7153_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${RK7153_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs built with this file run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
