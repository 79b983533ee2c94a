#!/bin/sh
# Builds a caller's program against an installed tree alone, through the CMake
# package and through pkg-config, and runs both against the tree's simulators
# (run_consumer.sh); then builds the installed demo.c by the commands its
# header comment gives, both ways, and runs it against the tree's simulator. The tree is either an install prefix (ROOT empty) or the
# files of the Debian packages extracted under ROOT, installed for PREFIX.
# usage: check_tree.sh ROOT PREFIX SCRATCH CONSUMER_DIR CMAKE CC [FLAGS]
set -eu
root=$1
prefix=$2
scratch=$3
consumer=$4
cmake=$5
cc=$6
flags=${7:-}
here=$(cd "$(dirname "$0")" && pwd)
tree=$root$prefix
rm -rf "$scratch"
mkdir -p "$scratch"

fail() {
    echo "tree check: $*" >&2
    exit 1
}

# Runs a command with its output in a log, shown only when it fails.
run() {
    log=$scratch/$1
    shift
    "$@" >"$log" 2>&1 || { cat "$log" >&2; fail "failed: $*"; }
}

# The program must load the tree's library, not a copy elsewhere.
check_loads_from_tree() {
    if command -v ldd >/dev/null 2>&1; then
        ldd "$1" | grep 'librk7153' | grep -qF "$tree/" ||
            { ldd "$1" >&2; fail "$1 does not load librk7153 from $tree"; }
    fi
}

lib=$(find "$tree" -name librk7153.so.1 | head -n 1)
[ -n "$lib" ] || fail "no librk7153.so.1 under $tree"
libdir=$(dirname "$lib")
if [ -n "$root" ]; then
    # Not where the loader looks: say where.
    LD_LIBRARY_PATH=$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
    export LD_LIBRARY_PATH
fi

# CMake package: find_package(rk7153) and the rk7153::rk7153 target.
run cmake-configure.log "$cmake" -S "$consumer" -B "$scratch/cmake-build" \
    -DCMAKE_PREFIX_PATH="$tree" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="-Wall -Wextra -Werror $flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags"
# find_package must have taken the tree's package.
check_found_in_tree() {
    found=$(sed -n 's/^rk7153_DIR:PATH=//p' "$1/CMakeCache.txt")
    case $found in
    "$tree"/*) ;;
    *) fail "find_package took rk7153 from '$found', not from $tree" ;;
    esac
}
check_found_in_tree "$scratch/cmake-build"
run cmake-build.log "$cmake" --build "$scratch/cmake-build"
check_loads_from_tree "$scratch/cmake-build/consumer"
run cmake-consumer.log sh "$here/run_consumer.sh" "$tree" "$scratch/cmake-build/consumer" \
    "$scratch/cmake-run"

# pkg-config, searching the tree's .pc file only; an extracted tree is a
# system root for it.
command -v pkg-config >/dev/null 2>&1 || fail "pkg-config not found"
pc=$(find "$tree" -name rk7153.pc | head -n 1)
[ -n "$pc" ] || fail "no rk7153.pc under $tree"
PKG_CONFIG_PATH=$(dirname "$pc")
PKG_CONFIG_LIBDIR=$PKG_CONFIG_PATH
export PKG_CONFIG_PATH PKG_CONFIG_LIBDIR
if [ -n "$root" ]; then
    PKG_CONFIG_SYSROOT_DIR=$root
    export PKG_CONFIG_SYSROOT_DIR
fi
pc_includedir=$(pkg-config --variable=includedir rk7153)
pc_libdir=$(pkg-config --variable=libdir rk7153)
case "$pc_includedir $pc_libdir" in
*//* | */../* | */./*) fail "rk7153.pc paths are not normalised: '$pc_includedir', '$pc_libdir'" ;;
esac
# pkg-config puts the system root before the paths it prints.
if [ ! -f "$pc_includedir/rk7153.h" ] || [ ! -e "$pc_libdir/librk7153.so" ]; then
    fail "rk7153.pc names includedir '$pc_includedir' and libdir '$pc_libdir'," \
        "which do not hold the files under $tree"
fi
pc_flags=$(pkg-config --cflags --libs rk7153) || fail "pkg-config rejects rk7153.pc"
# The pkg-config flags are a list of words: split them on purpose.
# shellcheck disable=SC2086
run pc-build.log "$cc" -Wall -Wextra -Werror $flags -o "$scratch/pc-consumer" \
    "$consumer/main.c" $pc_flags
LD_LIBRARY_PATH=$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
export LD_LIBRARY_PATH
check_loads_from_tree "$scratch/pc-consumer"
run pc-consumer.log sh "$here/run_consumer.sh" "$tree" "$scratch/pc-consumer" "$scratch/pc-run"

# The installed demo.c, built by its own header comment's commands as
# written; the compiler and CMake named by this check stand in for the user's
# cc and cmake. An empty HOME keeps CMake's user package registry out.
demo=$(find "$tree" -path '*/examples/demo.c' | head -n 1)
[ -n "$demo" ] || fail "no examples/demo.c under $tree"
commands=$(sed -n '1,/^ \*\//s/^ \*     //p' "$demo")
pc_line=$(echo "$commands" | grep '^cc ') || fail "$demo gives no pkg-config build"
cmake_lists=$(echo "$commands" | sed -n '/^cmake_minimum_required/,/^target_link_libraries/p')
cmake_line=$(echo "$commands" | grep '^cmake -S') || fail "$demo gives no CMake build"
[ -n "$cmake_lists" ] || fail "$demo gives no CMakeLists.txt"
# The stand-ins run the real programs by their full paths: a bare "cc"
# would find the stand-in again.
real_cc=$(command -v "$cc") || fail "no compiler $cc"
real_cmake=$(command -v "$cmake") || fail "no $cmake"
shims=$scratch/demo-bin
mkdir -p "$shims" "$scratch/demo-home"
printf '#!/bin/sh\nexec "%s" -Wall -Wextra -Werror %s "$@"\n' "$real_cc" "$flags" >"$shims/cc"
printf '#!/bin/sh\nexec "%s" "$@"\n' "$real_cmake" >"$shims/cmake"
chmod +x "$shims/cc" "$shims/cmake"

mkdir -p "$scratch/demo-pc"
cp "$demo" "$scratch/demo-pc/"
run demo-pc-build.log env PATH="$shims:$PATH" sh -c "cd '$scratch/demo-pc' && $pc_line"
check_loads_from_tree "$scratch/demo-pc/demo"
run demo-pc-run.log sh "$here/run_consumer.sh" "$tree" "$scratch/demo-pc/demo" "$scratch/demo-pc-run" serial

mkdir -p "$scratch/demo-cmake"
cp "$demo" "$scratch/demo-cmake/"
echo "$cmake_lists" >"$scratch/demo-cmake/CMakeLists.txt"
run demo-cmake-build.log env PATH="$shims:$PATH" HOME="$scratch/demo-home" CMAKE_PREFIX_PATH="$tree" \
    CC="$real_cc" CFLAGS="-Wall -Wextra -Werror $flags" LDFLAGS="$flags" \
    sh -c "cd '$scratch/demo-cmake' && $cmake_line"
check_found_in_tree "$scratch/demo-cmake/build"
check_loads_from_tree "$scratch/demo-cmake/build/demo"
run demo-cmake-run.log sh "$here/run_consumer.sh" "$tree" "$scratch/demo-cmake/build/demo" \
    "$scratch/demo-cmake-run" serial
