#!/bin/sh
# The diagnostics sit between core and platform: a file of src/diag includes
# only its own headers, the platform's and the public header, never core or
# a family (what it needs of the driver's state comes in as arguments).
# usage: check_diag_includes.sh SOURCE_DIR
set -eu
dir=$1/src/diag
[ -d "$dir" ] || { echo "no src/diag in $1"; exit 1; }
status=0
for f in "$dir"/*; do
    for included in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$f"); do
        case $included in
        diag/* | platform/* | rk7153.h) ;;
        *)
            echo "src/diag/${f##*/} includes $included"
            status=1
            ;;
        esac
    done
done
exit $status
