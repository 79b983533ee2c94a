#!/bin/sh
# The shared library exports exactly the functions the header declares, each
# under the version node RK7153_1.0, and can be loaded at run time.
set -eu
lib=$1
header=$2
declared=$(grep -o 'RK7153_CALL rk7153_[A-Za-z0-9_]*' "$header" | sed 's/RK7153_CALL //' | sort -u)
symbols=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TtWDdBbRrVv]$/ {print $3}' |
    grep -v -E '^(_init|_fini|_edata|_end|__bss_start)(@.*)?$' | sort -u)
exported=$(echo "$symbols" | sed 's/@.*//' | sort -u)
if [ "$declared" != "$exported" ]; then
    echo "declared but not exported:"; echo "$declared" | grep -vxF "$exported" || true
    echo "exported but not declared:"; echo "$exported" | grep -vxF "$declared" || true
    exit 1
fi
unversioned=$(echo "$symbols" | grep -v '@@RK7153_1\.0$' || true)
if [ -n "$unversioned" ]; then
    echo "exported without the version node RK7153_1.0:"; echo "$unversioned"
    exit 1
fi
# Loading at run time (dlopen, Python's ctypes) needs the library's
# thread-local storage to be allocatable on demand, not in the static area.
if readelf -dW "$lib" | grep -q STATIC_TLS; then
    echo "the library needs static TLS: it cannot be loaded at run time by every program"
    exit 1
fi
