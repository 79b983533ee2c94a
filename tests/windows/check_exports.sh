#!/bin/sh
# The DLL exports exactly the header's functions, under their undecorated
# names; the .def lists each (on 32-bit with the argument bytes its
# declaration gives, on 64-bit undecorated: x64 has one calling convention);
# the import libraries (MinGW's and, when given, MSVC's) carry the names a C
# caller links against (the __stdcall ones on 32-bit); and the DLL needs no
# library beyond the ones every Windows system has.
# usage: check_exports.sh DLL IMPORT_LIBRARY DEF HEADER [MSVC_IMPORT_LIBRARY]
set -eu
dll=$1
implib=$2
def=$3
header=$4
msvc_implib=${5:-}
here=$(dirname "$0")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0

if x86_64-w64-mingw32-objdump -f "$dll" | grep -q 'pei-x86-64'; then
    tools=x86_64-w64-mingw32
    # Names alone, as the 64-bit compiler emits them.
    decorate() { sed 's/@.*//'; }
    symbol='\(rk7153_[A-Za-z0-9_]*\)'
else
    tools=i686-w64-mingw32
    decorate() { cat; }
    symbol='_\(rk7153_[A-Za-z0-9_]*@[0-9]*\)'
fi

awk -f "$here/exports.awk" "$header" | decorate | sort >"$tmp/declared"
sed 's/@.*//' "$tmp/declared" >"$tmp/declared-names"
sed -n 's/^[[:space:]]*\(rk7153_[A-Za-z0-9_@]*\)[[:space:]]*$/\1/p' "$def" | sort >"$tmp/listed"
$tools-objdump -p "$dll" |
    sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] //p' | sort >"$tmp/exported"
$tools-nm "$implib" | sed -n "s/^[0-9a-f]* T $symbol\$/\\1/p" |
    sort >"$tmp/imported"

same() {
    if ! cmp -s "$2" "$3"; then
        echo "check_exports: $1 differ from the header:"
        diff "$2" "$3" | sed -n 's/^[<>] /  &/p'
        status=1
    fi
}
same "the .def entries" "$tmp/declared" "$tmp/listed"
same "the DLL's exports" "$tmp/declared-names" "$tmp/exported"
same "the import library's symbols" "$tmp/declared" "$tmp/imported"
if [ -n "$msvc_implib" ]; then
    llvm-nm "$msvc_implib" 2>/dev/null |
        sed -n "s/^[0-9a-f]* T $symbol\$/\\1/p" | sort >"$tmp/msvc-imported"
    same "the MSVC import library's symbols" "$tmp/declared" "$tmp/msvc-imported"
fi

if [ ! -s "$tmp/declared" ]; then
    echo "check_exports: no function found in the header"
    status=1
fi

# The compiler's run-time is linked in: only system DLLs may be imported.
for name in $($tools-objdump -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
    case $(echo "$name" | tr '[:upper:]' '[:lower:]') in
    kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | ws2_32.dll) ;;
    *)
        echo "check_exports: the DLL needs $name"
        status=1
        ;;
    esac
done
exit $status
