#!/bin/sh
# Installs a build into a scratch prefix, checks its layout (the stand-in GPIB
# library only in the private lib/rk7153/, the programs' RPATH), then builds a
# caller's program against that prefix alone both ways and runs it against the
# prefix's simulators (check_tree.sh).
# Arguments: build dir, configuration (may be empty), scratch dir, consumer
# project dir, cmake, C compiler, extra compile and link flags (may be empty).
set -eu
build=$1
config=$2
scratch=$3
consumer=$4
cmake=$5
cc=$6
flags=$7

prefix=$scratch/prefix
rm -rf "$scratch"
mkdir -p "$scratch"

fail() {
    echo "install check: $*" >&2
    exit 1
}

here=$(cd "$(dirname "$0")" && pwd)

"$cmake" --install "$build" --prefix "$prefix" ${config:+--config} ${config:+"$config"} \
    >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }

# The stand-in GPIB library must never sit where a real one is looked for.
[ -f "$prefix/lib/rk7153/libgpibsim.so" ] || fail "no lib/rk7153/libgpibsim.so under $prefix"
[ ! -e "$prefix/lib/libgpibsim.so" ] || fail "libgpibsim.so installed beside the system libraries"
if command -v readelf >/dev/null 2>&1; then
    readelf -d "$prefix/bin/rk7153-sim" | grep -qF '[$ORIGIN/../lib]' ||
        fail "bin/rk7153-sim lacks the RPATH \$ORIGIN/../lib"
fi
# The tool links the library: it must find the prefix's copy by its RPATH alone.
if [ -e "$prefix/bin/rk7153" ]; then
    env -u LD_LIBRARY_PATH "$prefix/bin/rk7153" --help >"$scratch/tool.log" 2>&1 ||
        { cat "$scratch/tool.log" >&2; fail "bin/rk7153 does not run from $prefix"; }
    [ -f "$prefix/share/man/man1/rk7153.1" ] || fail "no share/man/man1/rk7153.1 under $prefix"
fi

sh "$here/check_tree.sh" "" "$prefix" "$scratch/tree" "$consumer" "$cmake" "$cc" "$flags"
