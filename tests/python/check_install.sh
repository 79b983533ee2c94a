#!/bin/sh
# The package as a user installs it, into virtual environments that see the
# system's setuptools and wheel, offline: the Python page's pip install
# --no-build-isolation of a copy of python/, and the wheel the build made
# (when it made one); then the demo with each installed package against the
# simulator.
#   check_install.sh PYTHON SOURCE_DIR LIBRARY SIMULATOR [WHEEL]
set -eu
python=$1 source=$2 library=$3 simulator=$4 wheel=${5:-}
work=$(mktemp -d)
stop() {
    [ -f "$work/sim.pid" ] && kill "$(cat "$work/sim.pid")" 2>/dev/null
    rm -rf "$work"
}
trap stop EXIT INT TERM
cp -r "$source/python" "$work/src"
rm -rf "$work/src/build" "$work/src/src/rk7153.egg-info"
cp "$source/examples/python_demo.py" "$work/demo.py"
[ -z "$wheel" ] || cp "$wheel" "$work/"

run() {
    if [ "$(id -u)" = 0 ]; then
        # As root, permission faults would hide: run it as nobody.
        chown -R nobody "$work"
        setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$work" PIP_NO_CACHE_DIR=1 PIP_NO_INDEX=1 sh -c "$1"
    else
        env HOME="$work" PIP_NO_CACHE_DIR=1 PIP_NO_INDEX=1 sh -c "$1"
    fi
}

run "( '$simulator' --model 0 --link '$work/tty' >'$work/sim.out' 2>&1 & echo \$! >'$work/sim.pid' ) &&
     n=0; while [ ! -e '$work/tty' ] && [ \$n -lt 50 ]; do sleep 0.1; n=\$((n + 1)); done"
check() { # venv what-to-install
    run "cd '$work' && '$python' -m venv --system-site-packages '$1' &&
         '$1/bin/pip' install -q --no-build-isolation '$2' &&
         cd / && '$1/bin/python' -c 'import rk7153, sys; sys.exit(\"site-packages\" not in rk7153.__file__)' &&
         RK7153_LIBRARY='$library' '$1/bin/python' '$work/demo.py' '$work/tty'" || {
        echo "check_install: the package installed from $2 fails" >&2
        exit 1
    }
}
check "$work/venv" "$work/src"
if [ -n "$wheel" ]; then
    check "$work/venv-wheel" "$work/$(basename "$wheel")"
fi
