#!/bin/sh
# Installs a build into a scratch prefix and builds a caller's program against
# that prefix alone, through the CMake package and through pkg-config, then
# runs both programs against the prefix's simulators (run_consumer.sh). Also
# checks the layout: the stand-in GPIB library only in the private lib/rk7153/,
# normalised pkg-config paths, the programs' RPATH.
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

# Runs a command with its output in a log, shown only when it fails.
run() {
    log=$scratch/$1
    shift
    "$@" >"$log" 2>&1 || { cat "$log" >&2; fail "failed: $*"; }
}

# The program must load the installed library, not a copy elsewhere.
check_loads_from_prefix() {
    if command -v ldd >/dev/null 2>&1; then
        ldd "$1" | grep 'librk7153' | grep -qF "$prefix/" ||
            { ldd "$1" >&2; fail "$1 does not load librk7153 from $prefix"; }
    fi
}

here=$(cd "$(dirname "$0")" && pwd)

run install.log "$cmake" --install "$build" --prefix "$prefix" ${config:+--config} ${config:+"$config"}

# The stand-in GPIB library must never sit where a real one is looked for.
[ -f "$prefix/lib/rk7153/libgpibsim.so" ] || fail "no lib/rk7153/libgpibsim.so under $prefix"
[ ! -e "$prefix/lib/libgpibsim.so" ] || fail "libgpibsim.so installed beside the system libraries"
if command -v readelf >/dev/null 2>&1; then
    readelf -d "$prefix/bin/rk7153-sim" | grep -qF '[$ORIGIN/../lib]' ||
        fail "bin/rk7153-sim lacks the RPATH \$ORIGIN/../lib"
fi

# CMake package: find_package(rk7153) and the rk7153::rk7153 target.
run cmake-configure.log "$cmake" -S "$consumer" -B "$scratch/cmake-build" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="-Wall -Wextra -Werror $flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags"
found=$(sed -n 's/^rk7153_DIR:PATH=//p' "$scratch/cmake-build/CMakeCache.txt")
case $found in
"$prefix"/*) ;;
*) fail "find_package took rk7153 from '$found', not from $prefix" ;;
esac
run cmake-build.log "$cmake" --build "$scratch/cmake-build"
check_loads_from_prefix "$scratch/cmake-build/consumer"
run cmake-consumer.log sh "$here/run_consumer.sh" "$prefix" "$scratch/cmake-build/consumer" \
    "$scratch/cmake-run"

# pkg-config, searching the installed .pc file only.
command -v pkg-config >/dev/null 2>&1 || fail "pkg-config not found"
pc=$(find "$prefix" -name rk7153.pc | head -n 1)
[ -n "$pc" ] || fail "no rk7153.pc under $prefix"
PKG_CONFIG_PATH=$(dirname "$pc")
PKG_CONFIG_LIBDIR=$PKG_CONFIG_PATH
export PKG_CONFIG_PATH PKG_CONFIG_LIBDIR
includedir=$(pkg-config --variable=includedir rk7153)
libdir=$(pkg-config --variable=libdir rk7153)
case "$includedir $libdir" in
*//* | */../* | */./*) fail "rk7153.pc paths are not normalised: '$includedir', '$libdir'" ;;
esac
if [ ! -f "$includedir/rk7153.h" ] || [ ! -e "$libdir/librk7153.so" ]; then
    fail "rk7153.pc names includedir '$includedir' and libdir '$libdir'," \
        "which do not hold the files installed under $prefix"
fi
pc_flags=$(pkg-config --cflags --libs rk7153) || fail "pkg-config rejects rk7153.pc"
# The pkg-config flags are a list of words: split them on purpose.
# shellcheck disable=SC2086
run pc-build.log "$cc" -Wall -Wextra -Werror $flags -o "$scratch/pc-consumer" \
    "$consumer/main.c" $pc_flags
LD_LIBRARY_PATH=$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
export LD_LIBRARY_PATH
check_loads_from_prefix "$scratch/pc-consumer"
run pc-consumer.log sh "$here/run_consumer.sh" "$prefix" "$scratch/pc-consumer" "$scratch/pc-run"
