#!/bin/sh
# Under Wine: a COM port numbered 10 or more opens by its plain name, in any
# case, a GPIB library of the other width is named as such, and a system
# text shows no unfilled insert.
# usage: check_names.sh SIM WORK WIN32_BUILD WIN64_BUILD
#   SIM: the Linux rk7153-sim; WORK: the run's folder (WINEPREFIX set);
#   WINxx_BUILD: build-win32, build-win64 (their dist/).
# Restarts the Wine server to map COM12: call it with no Wine program running.
set -u
sim=$1
work=$2
win32=$3
win64=$4
out=$work/out/names
rm -rf "$out"
mkdir -p "$out"
failures=0
pass() { printf 'test-windows: ok    %s\n' "$1"; }
fail() {
    printf 'test-windows: FAIL  %s\n' "$1" >&2
    failures=$((failures + 1))
}
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
# build_of ARCH: its build folder
build_of() {
    case $1 in
    win32) echo "$win32" ;;
    win64) echo "$win64" ;;
    esac
}
# show NAME PROGRAM...: its output (CR dropped) and then its exit status
show() {
    part=$out/$1.part
    shift
    status=0
    timeout 120 wine "$@" >"$part" 2>&1 || status=$?
    tr -d '\r' <"$part"
    echo "exit $status"
}

# ---- COM12 mapped to a simulator's link; COM13 mapped to nothing
rm -f "$work/com12"
"$sim" --link "$work/com12" >"$out/sim.txt" 2>&1 &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true' EXIT
i=0
while [ ! -e "$work/com12" ] && [ $i -lt 50 ]; do
    sleep 0.1
    i=$((i + 1))
done
ports='HKLM\Software\Wine\Ports'
wine reg add "$ports" /v COM12 /d "$work/com12" /f >/dev/null 2>&1
wine reg delete "$ports" /v COM13 /f >/dev/null 2>&1
# The ports are mapped when the server starts.
wineserver -k 2>/dev/null || true
timeout 30 wineserver -w 2>/dev/null || true

for a in win32 win64; do
    tool=$(build_of "$a")/dist/bin/rk7153.exe
    for name in COM12 com12 Com12; do
        show "$a-$name" "$tool" --device "$name" query '*IDN?' >"$out/$a-$name.txt"
        if grep -q '^SIMCAL,' "$out/$a-$name.txt" && grep -qx 'exit 0' "$out/$a-$name.txt"; then
            pass "$a rk7153.exe --device $name opens \\\\.\\$name"
        else
            fail "$a rk7153.exe --device $name"
            cat "$out/$a-$name.txt" >&2
        fi
    done
    # An unmapped port still fails, naming the device that was tried.
    show "$a-COM13" "$tool" --device COM13 query '*IDN?' >"$out/$a-COM13.txt"
    if grep -qF 'cannot open \\.\COM13 (RK7153_COM1)' "$out/$a-COM13.txt" &&
        ! grep -qx 'exit 0' "$out/$a-COM13.txt" && ! grep -q '^SIMCAL,' "$out/$a-COM13.txt"; then
        pass "$a rk7153.exe --device COM13, unmapped, fails naming \\\\.\\COM13"
    else
        fail "$a rk7153.exe --device COM13, unmapped"
        cat "$out/$a-COM13.txt" >&2
    fi
done
kill "$sim_pid" 2>/dev/null || true
wait "$sim_pid" 2>/dev/null || true
wine reg delete "$ports" /v COM12 /f >/dev/null 2>&1

# ---- each tool with the other width's stand-in GPIB library
for pair in "win64 win32 64 32" "win32 win64 32 64"; do
    # shellcheck disable=SC2086 # the pair's four words
    set -- $pair
    tool=$(build_of "$1")/dist/bin/rk7153.exe
    dll=$(build_of "$2")/dist/gpibsim/gpibsim.dll
    RK7153_GPIB_LIBRARY=$(winpath "$dll") show "gpib-$1" "$tool" --gpib 5 query '*IDN?' \
        >"$out/gpib-$1.txt"
    if grep -qF "$(winpath "$dll"): a $4-bit DLL; this is a $3-bit program" "$out/gpib-$1.txt" &&
        ! grep -q '%1' "$out/gpib-$1.txt" && ! grep -qx 'exit 0' "$out/gpib-$1.txt"; then
        pass "$1 rk7153.exe with the $4-bit GPIB library names its path and width"
    else
        fail "$1 rk7153.exe with the $4-bit GPIB library"
        cat "$out/gpib-$1.txt" >&2
    fi
done

# A file that is no DLL at all: the system's text, its unfilled insert as "..."
echo 'not a library' >"$out/bogus.dll"
RK7153_GPIB_LIBRARY=$(winpath "$out/bogus.dll") show gpib-bogus "$win64/dist/bin/rk7153.exe" \
    --gpib 5 query '*IDN?' >"$out/gpib-bogus.txt"
if grep -qF "cannot load $(winpath "$out/bogus.dll"): " "$out/gpib-bogus.txt" &&
    grep -qF '...' "$out/gpib-bogus.txt" && ! grep -q '%[0-9]' "$out/gpib-bogus.txt" &&
    ! grep -q 'bit DLL' "$out/gpib-bogus.txt" && ! grep -qx 'exit 0' "$out/gpib-bogus.txt"; then
    pass "win64 rk7153.exe with a file that is no DLL: the system's text, no %1 left in it"
else
    fail "win64 rk7153.exe with a file that is no DLL"
    cat "$out/gpib-bogus.txt" >&2
fi

[ "$failures" -eq 0 ]
