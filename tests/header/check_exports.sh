#!/bin/sh
# The shared library exports exactly the functions the header declares, each
# under a version node; every export of 1.0 (EXPORTS_1_0, "name@node" lines)
# is still there in its own node, and every later one sits in a later node
# (RK7153_1.1 ...), never in RK7153_1.0. It can be loaded at run time.
# usage: check_exports.sh LIBRARY HEADER EXPORTS_1_0
set -eu
lib=$1
header=$2
fixture=$3
declared=$(grep -o 'RK7153_CALL rk7153_[A-Za-z0-9_]*' "$header" | sed 's/RK7153_CALL //' | sort -u)
symbols=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TtWDdBbRrVv]$/ {print $3}' |
    grep -v -E '^(_init|_fini|_edata|_end|__bss_start)(@.*)?$' | sort -u)
exported=$(echo "$symbols" | sed 's/@.*//' | sort -u)
if [ "$declared" != "$exported" ]; then
    echo "declared but not exported:"; echo "$declared" | grep -vxF "$exported" || true
    echo "exported but not declared:"; echo "$exported" | grep -vxF "$declared" || true
    exit 1
fi
unversioned=$(echo "$symbols" | grep -v -E '@@RK7153_[0-9]+\.[0-9]+$' || true)
if [ -n "$unversioned" ]; then
    echo "exported without a version node RK7153_MAJOR.MINOR:"; echo "$unversioned"
    exit 1
fi
versioned=$(echo "$symbols" | sed 's/@@/@/')
old=$(grep -v '^#' "$fixture" | sort -u)
[ -n "$old" ] || { echo "no export listed in $fixture"; exit 1; }
missing=$(echo "$old" | grep -vxF "$versioned" || true)
if [ -n "$missing" ]; then
    echo "1.0 exports gone or moved to another node (a program built against 1.0 needs them):"
    echo "$missing"
    exit 1
fi
misplaced=$(echo "$versioned" | grep -vxF "$old" | grep -v -E '@RK7153_1\.([1-9][0-9]*)$' || true)
if [ -n "$misplaced" ]; then
    echo "exports added after 1.0 outside a later node (RK7153_1.1 ...):"; echo "$misplaced"
    exit 1
fi
# Loading at run time (dlopen, Python's ctypes) needs the library's
# thread-local storage to be allocatable on demand, not in the static area.
if readelf -dW "$lib" | grep -q STATIC_TLS; then
    echo "the library needs static TLS: it cannot be loaded at run time by every program"
    exit 1
fi
