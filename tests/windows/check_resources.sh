#!/bin/sh
# Each Windows program and DLL carries one version resource with the
# project's version (numbers and strings), its own file name, a description
# and the right file type, as Explorer shows them under Details.
# usage: check_resources.sh SOURCE_DIR DIST...
set -eu
root=$1
shift
version=$(sed -n 's/^project(rk7153 VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
numbers="$(echo "$version" | sed 's/\./, /g'), 0"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
bad() {
    echo "check_resources: $file: $1" >&2
    status=1
}

for dist in "$@"; do
    for name in bin/rk7153.dll bin/rk7153.exe bin/rk7153-sim.exe; do
        file=$dist/$name
        case $name in
        *.dll) type=0x2 ;;
        *) type=0x1 ;;
        esac
        if ! llvm-readobj --coff-resources "$file" >"$tmp/table" 2>&1; then
            bad "no resource table"
            continue
        fi
        [ "$(grep -c 'Type: VERSIONINFO (ID 16)' "$tmp/table")" -eq 1 ] ||
            bad "not exactly one VERSIONINFO resource"
        if ! x86_64-w64-mingw32-windres -i "$file" -O rc >"$tmp/rc" 2>"$tmp/err"; then
            bad "windres cannot read its resources"
            continue
        fi
        for line in "FILEVERSION $numbers" "PRODUCTVERSION $numbers" "FILETYPE $type" \
            "VALUE \"FileVersion\", \"$version\"" "VALUE \"ProductVersion\", \"$version\"" \
            "VALUE \"OriginalFilename\", \"$(basename "$name")\""; do
            sed 's/^ *//' "$tmp/rc" | grep -qxF "$line" || bad "no '$line'"
        done
        grep -q 'VALUE "FileDescription", "RK7153 [^"]' "$tmp/rc" || bad "no FileDescription"
        grep -q 'VALUE "ProductName", "[^"]' "$tmp/rc" || bad "no ProductName"
    done
done
exit "$status"
