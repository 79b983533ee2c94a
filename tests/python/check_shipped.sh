#!/bin/sh
# The Python package as shipped in an installed tree, with the tree's own
# library, simulator and demo (share/doc/rk7153/examples/python_demo.py):
#  - a prefix install (ROOT empty): its wheel (share/rk7153/wheels) and a
#    copy of share/rk7153/python, each pip-installed offline into a venv;
#  - the Debian packages extracted under ROOT: python3-rk7153's dist-packages
#    imported as they are, the library found by its SONAME (no RK7153_LIBRARY).
# Run as root, the programs run as nobody.
#   check_shipped.sh ROOT PREFIX SCRATCH [PYTHON]
set -eu
root=$1 prefix=$2 scratch=$3 python=${4:-/usr/bin/python3}
tree=$root$prefix
fail() {
    echo "python shipped: $*" >&2
    exit 1
}
rm -rf "$scratch"
mkdir -p "$scratch"
chmod 755 "$scratch"
stop() { [ -f "$scratch/sim.pid" ] && kill "$(cat "$scratch/sim.pid")" 2>/dev/null || true; }
trap stop EXIT INT TERM

lib=$(find "$tree" -name librk7153.so.1 | head -n 1)
demo=$tree/share/doc/rk7153/examples/python_demo.py
[ -n "$lib" ] || fail "no librk7153.so.1 under $tree"
[ -f "$demo" ] || fail "no $demo"
[ -x "$tree/bin/rk7153-sim" ] || fail "no $tree/bin/rk7153-sim"

as_user() {
    if [ "$(id -u)" = 0 ]; then
        chown -R nobody "$scratch"
        setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$scratch" PIP_NO_CACHE_DIR=1 PIP_NO_INDEX=1 \
            LD_LIBRARY_PATH="$(dirname "$lib")" sh -eu -c "$1"
    else
        env HOME="$scratch" PIP_NO_CACHE_DIR=1 PIP_NO_INDEX=1 LD_LIBRARY_PATH="$(dirname "$lib")" sh -eu -c "$1"
    fi
}
as_user "( '$tree/bin/rk7153-sim' --model 0 --link '$scratch/tty' >'$scratch/sim.out' 2>&1 & echo \$! >'$scratch/sim.pid' )
         n=0; while [ ! -e '$scratch/tty' ] && [ \$n -lt 50 ]; do sleep 0.1; n=\$((n + 1)); done"

# The demo, from /, with the package an interpreter imports.
demo() { # interpreter, extra environment
    as_user "cd / && env $2 '$1' -c 'import rk7153, sys; print(rk7153.__file__); sys.exit(not rk7153.__file__.startswith(\"$3\"))' &&
             env $2 '$1' '$demo' '$scratch/tty' >'$scratch/demo.out'" ||
        { cat "$scratch/demo.out" >&2 2>/dev/null || true; fail "$4: the installed demo fails"; }
    grep -q "output 5.0 V" "$scratch/demo.out" || fail "$4: the demo printed no output value"
}

if [ -z "$root" ]; then
    set -- "$tree"/share/rk7153/wheels/rk7153-*-py3-none-any.whl
    [ -f "$1" ] || fail "no wheel in $tree/share/rk7153/wheels"
    [ -f "$tree/share/rk7153/python/pyproject.toml" ] || fail "no share/rk7153/python"
    cp -r "$tree/share/rk7153/python" "$scratch/python"
    for from in "$1" "$scratch/python"; do
        venv=$scratch/venv-$(basename "$from")
        as_user "'$python' -m venv --system-site-packages '$venv' && '$venv/bin/pip' install -q --no-build-isolation '$from'" ||
            fail "pip install $from"
        demo "$venv/bin/python" "RK7153_LIBRARY=$lib" "$venv/" "$from"
    done
else
    site=$root/usr/lib/python3/dist-packages
    [ -f "$site/rk7153/__init__.py" ] || fail "no rk7153 in $site"
    demo "$python" "-u RK7153_LIBRARY PYTHONPATH=$site" "$site/rk7153/" "python3-rk7153"
fi
