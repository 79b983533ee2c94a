#!/bin/sh
# Builds tests/windows/msvc_consumer.c the way an MSVC user would, through
# the installed CMake package with clang-cl and lld-link (tests/windows/msvc),
# linked through the zip's rk7153.lib and a kernel32 import library made here
# as the SDK's would be: nothing of MinGW.
# usage: msvc-consumer.sh win32|win64 DIST BUILD_DIR  (makes BUILD_DIR/msvc_consumer.exe)
set -eu
arch=$1
dist=$2
build=$3
here=$(cd "$(dirname "$0")" && pwd)
case $arch in
win32) machine=i386 kill=-k ;;
win64) machine=i386:x86-64 kill= ;;
*)
    echo "msvc-consumer: win32 or win64, not $arch" >&2
    exit 2
    ;;
esac
dlltool=$(command -v llvm-dlltool || command -v llvm-dlltool-14)
mkdir -p "$build"
printf 'LIBRARY kernel32.dll\nEXPORTS\n' >"$build/kernel32.def"
for entry in GetStdHandle@4 WriteFile@20 ExitProcess@4; do
    if [ "$arch" = win32 ]; then echo "    $entry"; else echo "    ${entry%@*}"; fi
done >>"$build/kernel32.def"
"$dlltool" -m $machine $kill -d "$build/kernel32.def" -l "$build/kernel32.lib"
cmake -S "$here/msvc" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/msvc/clang-cl.cmake" \
    -DRK7153_MSVC_ARCH="$arch" -DCMAKE_BUILD_TYPE=Release -DKERNEL32_LIB="$build/kernel32.lib" \
    -Drk7153_DIR="$dist/lib/cmake/rk7153" >"$build/configure.log" 2>&1 || {
    cat "$build/configure.log" >&2
    exit 1
}
cmake --build "$build"
