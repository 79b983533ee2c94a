#!/bin/sh
# Builds tests/windows/msvc_consumer.c the way an MSVC user would, with
# clang-cl and lld-link, linked through the zip's rk7153.lib and a kernel32
# import library made here as the SDK's would be: nothing of MinGW.
# usage: msvc-consumer.sh win32|win64 DIST OUTPUT.exe
set -eu
arch=$1
dist=$2
out=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
case $arch in
win32) target=i686-pc-windows-msvc machine=x86 dlltool_machine=i386 kill=-k ;;
win64) target=x86_64-pc-windows-msvc machine=x64 dlltool_machine=i386:x86-64 kill= ;;
*)
    echo "msvc-consumer: win32 or win64, not $arch" >&2
    exit 2
    ;;
esac
find_tool() {
    for name in "$@"; do
        command -v "$name" >/dev/null 2>&1 && { command -v "$name"; return 0; }
        [ -x "/usr/lib/llvm-14/bin/$name" ] && { echo "/usr/lib/llvm-14/bin/$name"; return 0; }
    done
    echo "msvc-consumer: none of $* found (packages clang, lld)" >&2
    return 1
}
cl=$(find_tool clang-cl clang-cl-14)
link=$(find_tool lld-link lld-link-14)
dlltool=$(find_tool llvm-dlltool llvm-dlltool-14)
obj=${out%.exe}.obj
kernel32=${out%.exe}-kernel32.lib
def=${out%.exe}-kernel32.def
printf 'LIBRARY kernel32.dll\nEXPORTS\n' >"$def"
for entry in GetStdHandle@4 WriteFile@20 ExitProcess@4; do
    if [ "$arch" = win32 ]; then echo "    $entry"; else echo "    ${entry%@*}"; fi
done >>"$def"
"$dlltool" -m $dlltool_machine $kill -d "$def" -l "$kernel32"
# /Zl: no default C run-time named in the object; /GS-: no security cookie.
# Unix paths after "--": clang-cl would read /work/... as an option.
"$cl" --target=$target /nologo /c /O1 /GS- /Zl /W4 /WX -I"$dist/include" -Fo"$obj" \
    -- "$here/msvc_consumer.c"
"$link" /nologo /machine:$machine /subsystem:console /entry:mainCRTStartup /nodefaultlib \
    /out:"$out" "$obj" "$dist/lib/rk7153.lib" "$kernel32"
