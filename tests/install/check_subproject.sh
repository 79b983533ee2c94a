#!/bin/sh
# Configures a parent project that adds the driver with add_subdirectory and
# checks what is generated: the parent's program gets none of our warning
# flags, our library gets -Wall -Wextra but not -Werror (a user's build must
# not break on a newer compiler's warning), and our tests are left out.
# usage: check_subproject.sh CMAKE PARENT_SOURCE BUILD_DIR RK7153_SOURCE CC CXX
set -eu
cmake=$1
parent=$2
build=$3
source=$4
rm -rf "$build"
"$cmake" -S "$parent" -B "$build" -G "Unix Makefiles" -DRK7153_SOURCE_DIR="$source" \
    -DCMAKE_C_COMPILER="$5" -DCMAKE_CXX_COMPILER="$6" >"$build.log" 2>&1 ||
    { cat "$build.log" >&2; exit 1; }
app=$build/CMakeFiles/parent_app.dir/flags.make
lib=$build/rk7153/CMakeFiles/rk7153_objects.dir/flags.make
status=0
if grep -E '^C(XX)?_FLAGS.*-W' "$app"; then
    echo "check_subproject: the parent's program inherits warning flags" >&2
    status=1
fi
grep -q '^CXX_FLAGS.*-Wall -Wextra' "$lib" ||
    { echo "check_subproject: the driver's objects lack -Wall -Wextra" >&2; status=1; }
if grep '^CXX_FLAGS.*-Werror' "$lib"; then
    echo "check_subproject: the driver's objects get -Werror without RK7153_WERROR" >&2
    status=1
fi
# Our tests are not the parent's: built only when it asks for them.
if [ -e "$build/rk7153/tests" ]; then
    echo "check_subproject: the parent's build includes the driver's tests" >&2
    status=1
fi
exit $status
