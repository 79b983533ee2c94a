#!/bin/sh
# Runs a consumer program against an installed (or extracted) tree: a serial
# session with the tree's rk7153-sim and a GPIB session through the tree's
# simulated GPIB library. The program must find librk7153 by itself (RPATH,
# or LD_LIBRARY_PATH set by the caller). Run as root, both run as nobody, so
# a file installed unreadable for users fails here as it would for them.
# usage: run_consumer.sh TREE PROGRAM WORK_DIR [MODES]
# MODES: which sessions, "serial gpib" unless given.
set -eu
tree=$1
program=$2
work=$3
modes=${4:-serial gpib}

sim=$(find "$tree" -path '*/bin/rk7153-sim' | head -n 1)
gpib=$(find "$tree" -path '*/rk7153/libgpibsim.so' | head -n 1)
[ -x "$sim" ] || { echo "run_consumer: no bin/rk7153-sim under $tree" >&2; exit 1; }
[ -f "$gpib" ] || { echo "run_consumer: no rk7153/libgpibsim.so under $tree" >&2; exit 1; }

as_user=""
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null 2>&1 && id nobody >/dev/null 2>&1; then
    as_user="setpriv --reuid=nobody --regid=$(id -g nobody) --clear-groups --"
    # A tree below a folder closed to others (a checkout in /root) cannot be
    # reached by any user but root: say so and run as root.
    if ! $as_user test -x "$sim" -a -r "$gpib" -a -x "$program" -a -x "$(dirname "$work")"; then
        echo "run_consumer: nobody cannot reach $tree or $program; running as root" >&2
        as_user=""
    fi
fi
rm -rf "$work"
mkdir -p "$work"
[ -z "$as_user" ] || chown nobody "$work"
link=$work/calibrator-tty
$as_user "$sim" --link "$link" >"$work/sim.out" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true' EXIT INT TERM
i=0
while [ ! -e "$link" ] && [ $i -lt 100 ]; do
    sleep 0.1
    i=$((i + 1))
done
[ -e "$link" ] || { cat "$work/sim.out" >&2; echo "run_consumer: $sim did not start" >&2; exit 1; }

unset RK7153_COM1 RK7153_GPIB_LIBRARY
for mode in $modes; do
    case $mode in
    serial) RK7153_SERIAL_TIMEOUT=5 RK7153_COM1=$link timeout 60 $as_user "$program" serial ;;
    gpib) RK7153_GPIB_LIBRARY=$gpib timeout 60 $as_user "$program" gpib ;;
    *) echo "run_consumer: unknown mode $mode" >&2; exit 2 ;;
    esac
done
