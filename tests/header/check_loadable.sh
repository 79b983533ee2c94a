#!/bin/sh
# The shared library can be loaded at run time by any process: it needs no
# static TLS (which a host that already loaded other libraries may not have
# left), and Python's ctypes loads it (unless it is built with a sanitizer,
# whose run-time must be the first library of the process).
# usage: check_loadable.sh LIBRARY [sanitized]
set -eu
lib=$1
sanitized=${2:-}
if readelf -dW "$lib" | grep -q 'STATIC_TLS'; then
    echo "check_loadable: $lib is marked STATIC_TLS (an initial-exec thread-local variable)"
    exit 1
fi
if [ -z "$sanitized" ] && command -v python3 >/dev/null 2>&1; then
    python3 -c 'import ctypes, sys; ctypes.CDLL(sys.argv[1])' "$lib"
fi
