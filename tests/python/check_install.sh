#!/bin/sh
# The README's install of the Python package, as a normal user: a virtual
# environment that sees the system's setuptools and wheel, an offline
# pip install --no-build-isolation of a copy of python/, then the demo with
# the installed package against the simulator.
#   check_install.sh PYTHON SOURCE_DIR LIBRARY SIMULATOR
set -eu
python=$1 source=$2 library=$3 simulator=$4
work=$(mktemp -d)
stop() {
    [ -f "$work/sim.pid" ] && kill "$(cat "$work/sim.pid")" 2>/dev/null
    rm -rf "$work"
}
trap stop EXIT INT TERM
cp -r "$source/python" "$work/src"
rm -rf "$work/src/build" "$work/src/src/rk7153.egg-info"
cp "$source/examples/python_demo.py" "$work/demo.py"

run() {
    if [ "$(id -u)" = 0 ]; then
        # As root, permission faults would hide: run it as nobody.
        chown -R nobody "$work"
        setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$work" PIP_NO_CACHE_DIR=1 sh -c "$1"
    else
        env HOME="$work" PIP_NO_CACHE_DIR=1 sh -c "$1"
    fi
}

run "cd '$work' && '$python' -m venv --system-site-packages venv &&
     venv/bin/pip install -q --no-build-isolation ./src &&
     cd / && '$work/venv/bin/python' -c 'import rk7153, sys; sys.exit(\"site-packages\" not in rk7153.__file__)' &&
     ( '$simulator' --link '$work/tty' >'$work/sim.out' 2>&1 & echo \$! >'$work/sim.pid' ) &&
     n=0; while [ ! -e '$work/tty' ] && [ \$n -lt 50 ]; do sleep 0.1; n=\$((n + 1)); done;
     RK7153_LIBRARY='$library' RK7153_COM1='$work/tty' '$work/venv/bin/python' '$work/demo.py'"
