#!/bin/sh
# A program built against an older release's header and library runs against
# this tree's library. The older release's library is built from its commit
# (git archive), its own consumer and demo are built against what it
# installs, and both run with this tree's installed library and simulators
# (run_consumer.sh). abidiff then compares the two libraries, both built with
# debugging information, and fails on any change to what the older one
# exports (an added function is no change).
# usage: check_compat.sh SOURCE_ROOT OLD_COMMIT NEW_PREFIX SCRATCH JOBS
set -eu
root=$1
old_commit=$2
new_prefix=$3
scratch=$4
jobs=$5
here=$(cd "$(dirname "$0")" && pwd)

fail() {
    echo "compat check: $*" >&2
    exit 1
}
run() {
    log=$scratch/$1
    shift
    "$@" >"$log" 2>&1 || { tail -40 "$log" >&2; fail "failed: $*"; }
}

# A shallow clone lacks it: fetch the history from where it was cloned.
if ! git -C "$root" cat-file -e "$old_commit^{commit}" 2>/dev/null &&
    [ "$(git -C "$root" rev-parse --is-shallow-repository 2>/dev/null)" = true ]; then
    git -C "$root" fetch --quiet --unshallow >/dev/null 2>&1 || true
fi
git -C "$root" cat-file -e "$old_commit^{commit}" 2>/dev/null ||
    fail "commit $old_commit (the older release) is not in the history of $root;" \
        "this check needs a full clone (git fetch --unshallow)"
rm -rf "$scratch"
mkdir -p "$scratch/old-src"
chmod 755 "$scratch"
git -C "$root" archive "$old_commit" | tar -x -C "$scratch/old-src" ||
    fail "git archive $old_commit"

# The older library alone, with debugging information for abidiff.
library_only="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DRK7153_BUILD_TESTS=OFF -DRK7153_BUILD_SIM=OFF
    -DRK7153_BUILD_EXAMPLES=OFF -DRK7153_BUILD_TOOLS=OFF -DRK7153_BUILD_DOC=OFF"
# shellcheck disable=SC2086
run old-configure.log cmake -S "$scratch/old-src" -B "$scratch/old-build" $library_only
run old-build.log cmake --build "$scratch/old-build" -j "$jobs" --target rk7153
run old-install.log cmake --install "$scratch/old-build" --prefix "$scratch/old-prefix" \
    --component runtime
run old-install-dev.log cmake --install "$scratch/old-build" --prefix "$scratch/old-prefix" \
    --component development
old_lib=$(find "$scratch/old-prefix" -name 'librk7153.so' | head -n 1)
[ -n "$old_lib" ] || fail "the older release installed no librk7153.so"
old_libdir=$(dirname "$old_lib")
old_version=$(sed -n 's/^#define RK7153_VERSION_STRING "\([^"]*\)".*/\1/p' \
    "$scratch/old-prefix/include/rk7153.h")

# Its own programs, built against its own installed header and library.
for program in tests/install/consumer/main.c examples/demo.c; do
    [ -f "$scratch/old-src/$program" ] || fail "$old_commit has no $program"
done
run old-consumer.log cc -Wall -Wextra -o "$scratch/consumer" \
    "$scratch/old-src/tests/install/consumer/main.c" -I"$scratch/old-prefix/include" \
    -L"$old_libdir" -lrk7153
run old-demo.log cc -Wall -Wextra -o "$scratch/demo" "$scratch/old-src/examples/demo.c" \
    -I"$scratch/old-prefix/include" -L"$old_libdir" -lrk7153

# Run against the newer library: only it is on the loader's path.
new_lib=$(find "$new_prefix" -name librk7153.so.1 | head -n 1)
[ -n "$new_lib" ] || fail "no librk7153.so.1 under $new_prefix"
LD_LIBRARY_PATH=$(dirname "$new_lib")
export LD_LIBRARY_PATH
for program in "$scratch/consumer" "$scratch/demo"; do
    ldd "$program" | grep 'librk7153' | grep -qF "$(dirname "$new_lib")/" ||
        { ldd "$program" >&2; fail "$program does not load $new_lib"; }
done
run consumer-run.log sh "$here/run_consumer.sh" "$new_prefix" "$scratch/consumer" \
    "$scratch/consumer-run"
for mode in serial gpib; do
    grep -qx "consumer: $mode session with rk7153 $old_version passed" "$scratch/consumer-run.log" ||
        { cat "$scratch/consumer-run.log" >&2; fail "the $old_version consumer's $mode session"; }
done
# The demo (serial only) sets and reads back every family once.
run demo-run.log sh "$here/run_consumer.sh" "$new_prefix" "$scratch/demo" "$scratch/demo-run" serial
grep -qx 'demo finished' "$scratch/demo-run.log" ||
    { cat "$scratch/demo-run.log" >&2; fail "the $old_version demo against $new_lib"; }

# The ABI: the newer library built the same way from this tree.
# shellcheck disable=SC2086
run new-configure.log cmake -S "$root" -B "$scratch/new-build" $library_only
run new-build.log cmake --build "$scratch/new-build" -j "$jobs" --target rk7153
status=0
abidiff --no-added-syms --headers-dir1 "$scratch/old-prefix/include" \
    --headers-dir2 "$root/include" "$(readlink -f "$old_libdir/librk7153.so.1")" \
    "$(readlink -f "$scratch/new-build/librk7153.so.1")" >"$scratch/abidiff.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    cat "$scratch/abidiff.log" >&2
    fail "abidiff between $old_version and this tree's library: status $status" \
        "(1 error, 2 usage, 4 a changed export, 8 an export removed)"
fi
echo "compat check: $old_version's consumer and demo run against $new_lib; abidiff finds no change"
