#!/bin/sh
# Runs the session program and the demo on Linux, then the Windows builds of
# both under Wine against fresh simulators, and compares transcripts and the
# simulators' traces byte for byte. Also checks the export table and how the
# DLL finds its GPIB library. Exits non-zero on any failure.
# usage: run-wine.sh NATIVE_BUILD WIN32_BUILD WORK_DIR
#   NATIVE_BUILD: driver, rk7153-sim, libgpibsim.so, demo; session/ and dist/
#   WIN32_BUILD:  dist/ (DLL, import library), examples/, session/ (session.exe,
#                 gpibsim.dll, ni4882.dll)
set -eu
native=$1
win=$2
work=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

# Only the settings made here reach the runs.
unset RK7153_COM1 RK7153_COM2 RK7153_COM3 RK7153_COM4 RK7153_GPIB_LIBRARY \
    RK7153_SERIAL_TIMEOUT SESSION_COM2_ALIAS SESSION_GPIB_CONTROL
export RK7153_SERIAL_TIMEOUT=1
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEARCH=win32
# No prompts to install .NET or HTML support into a fresh prefix.
export WINEDLLOVERRIDES="mscoree=;mshtml="

mkdir -p "$work"
out="$work/out"
rm -rf "$out"
mkdir -p "$out"
log="$work/wine.log"
: >"$log"
failures=0

pass() { echo "test-windows: ok    $1"; }
fail() {
    echo "test-windows: FAIL  $1" >&2
    failures=$((failures + 1))
}
# Bounded, so a hanging call fails the run instead of stalling it.
run() { timeout 120 "$@"; }
# Wine's own failure (its server gone before the program wrote anything) is
# retried once; a program that ran and failed is not.
wine_run() {
    tmp="$work/wine-run.out"
    for attempt in 1 2; do
        status=0
        timeout 120 wine "$@" >"$tmp" 2>>"$log" || status=$?
        if [ "$status" -eq 0 ] || [ -s "$tmp" ] || [ "$attempt" -eq 2 ]; then
            break
        fi
        echo "test-windows: wine did not run $1 (status $status), once more" >&2
        wineserver -k 2>/dev/null || true
    done
    cat "$tmp"
    return "$status"
}
# A Unix path as Wine's Z: drive names it.
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

# same NAME EXPECTED ACTUAL: the files must be equal.
same() {
    if cmp -s "$2" "$3"; then
        pass "$1"
    else
        fail "$1"
        diff "$2" "$3" | head -20 >&2 || true
    fi
}

# ---- simulated instruments on stable links: COM1 answers, COM2 refuses
# one line and then stays silent
sims=""
start_sims() {
    rm -f "$work/com1" "$work/com2"
    "$native/sim/rk7153-sim" --trace --link "$work/com1" >"$out/$1-com1.trace" 2>&1 &
    sims="$!"
    "$native/sim/rk7153-sim" --trace --fault nak:1 --fault silence:-1 \
        --link "$work/com2" >"$out/$1-com2.trace" 2>&1 &
    sims="$sims $!"
    i=0
    while { [ ! -e "$work/com1" ] || [ ! -e "$work/com2" ]; } && [ $i -lt 50 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    [ -e "$work/com1" ] && [ -e "$work/com2" ]
}
stop_sims() {
    for pid in $sims; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    sims=""
    # The first line is the terminal's path, and each trace line starts with
    # the time and the thread: all different every run.
    for f in "$out/$1-com1.trace" "$out/$1-com2.trace"; do
        tail -n +2 "$f" | sed -E 's/^[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{6} \[[0-9]+\] //' >"$f.lines"
    done
}
server=""
# The Wine server makes its socket folder under TMPDIR and leaves it behind:
# keep it in a folder of this run's own, removed at exit (short, for the
# socket's path limit).
wine_tmp=$(mktemp -d "${TMPDIR:-/tmp}/rk7153-wine.XXXXXX")
export TMPDIR="$wine_tmp"
stop_all() {
    for pid in $sims $server; do kill "$pid" 2>/dev/null || true; done
    wineserver -k 2>/dev/null || true
    timeout 30 wineserver -w 2>/dev/null || true
    rm -rf "$wine_tmp"
}
trap stop_all EXIT
trap 'exit 1' HUP INT TERM

# ---- the export table
if sh "$here/check_exports.sh" "$win/dist/bin/rk7153.dll" "$win/dist/lib/librk7153.dll.a" \
    "$root/src/rk7153.def" "$root/include/rk7153.h" "$win/dist/lib/rk7153.lib"; then
    pass "exports: the header's functions, undecorated __stdcall, system DLLs only"
else
    fail "exports"
fi

# ---- reference runs on Linux
session="$native/session/session"
driver="$native/dist/lib/librk7153.so"
start_sims linux || fail "the simulators did not start"
RK7153_COM1="$work/com1" SESSION_COM2_ALIAS="$work/com2" RK7153_COM4="$work/missing-tty" \
    run "$session" serial "$driver" >"$out/linux-serial.txt" || fail "Linux serial session"
stop_sims linux
start_sims linux-demo || fail "the simulators did not start"
RK7153_COM1="$work/com1" run "$native/examples/rk7153-demo" >"$out/linux-demo.txt" ||
    fail "Linux demo"
stop_sims linux-demo
RK7153_GPIB_LIBRARY="$native/sim/libgpibsim.so" run "$session" gpib "$driver" \
    >"$out/linux-gpib.txt" || fail "Linux GPIB session"
RK7153_GPIB_LIBRARY="$work/missing/libgpib.so" run "$session" no-gpib "$driver" \
    >"$out/linux-no-gpib.txt" || fail "Linux session without a GPIB library"

# ---- Windows application folders: what a user copies beside the program
app() {
    rm -rf "$work/$1"
    mkdir -p "$work/$1"
    cp "$win/session/session.exe" "$win/session/threads.exe" "$win/dist/bin/rk7153.dll" "$work/$1/"
}
app app
cp "$win/session/gpibsim.dll" "$win/examples/rk7153-demo.exe" "$win/session/demo_msvc_implib.exe" \
    "$work/app/"
app app-ni
cp "$win/session/ni4882.dll" "$win/session/gpibsim.dll" "$work/app-ni/"
app app-gpib32
cp "$win/session/gpibsim.dll" "$work/app-gpib32/gpib-32.dll"
app app-none
rm -rf "$work/planted"
mkdir -p "$work/planted"
cp "$win/session/ni4882.dll" "$win/session/gpibsim.dll" "$work/planted/"

# ---- the Wine prefix, COM1 and COM2 mapped to the simulators' links
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >>"$log" 2>&1 || { fail "wineboot"; exit 1; }
fi
ports='HKLM\Software\Wine\Ports'
if ! wine reg query "$ports" /v COM1 2>>"$log" | grep -qF "$work/com1" ||
    ! wine reg query "$ports" /v COM2 2>>"$log" | grep -qF "$work/com2"; then
    wine reg add "$ports" /v COM1 /d "$work/com1" /f >>"$log" 2>&1
    wine reg add "$ports" /v COM2 /d "$work/com2" /f >>"$log" 2>&1
    # The ports are mapped when the server starts.
    wineserver -k 2>/dev/null || true
    timeout 30 wineserver -w 2>/dev/null || true
fi

# ---- serial: the default name \\.\COM1, a setting made at run time, a
# missing device
start_sims wine || fail "the simulators did not start"
(cd "$work/app" && RK7153_COM4='C:\missing\tty' SESSION_COM2_ALIAS='\\.\COM2' \
    wine_run session.exe serial rk7153.dll >"$out/wine-serial.txt") || fail "Wine serial session"
stop_sims wine
same "serial session under Wine" "$out/linux-serial.txt" "$out/wine-serial.txt"
same "serial lines seen by the instrument" "$out/linux-com1.trace.lines" \
    "$out/wine-com1.trace.lines"
same "serial lines seen by the refusing instrument" "$out/linux-com2.trace.lines" \
    "$out/wine-com2.trace.lines"

start_sims wine-demo || fail "the simulators did not start"
(cd "$work/app" && wine_run rk7153-demo.exe >"$out/wine-demo.crlf") || fail "Wine demo"
stop_sims wine-demo
# A Windows program's text output ends its lines in CR LF.
tr -d '\r' <"$out/wine-demo.crlf" >"$out/wine-demo.txt"
same "demo (C caller through the import library) under Wine" "$out/linux-demo.txt" \
    "$out/wine-demo.txt"
same "demo lines seen by the instrument" "$out/linux-demo-com1.trace.lines" \
    "$out/wine-demo-com1.trace.lines"

start_sims wine-demo-msvc || fail "the simulators did not start"
(cd "$work/app" && wine_run demo_msvc_implib.exe >"$out/wine-demo-msvc.crlf") ||
    fail "Wine demo linked through rk7153.lib"
stop_sims wine-demo-msvc
tr -d '\r' <"$out/wine-demo-msvc.crlf" >"$out/wine-demo-msvc.txt"
same "demo (C caller through the MSVC import library rk7153.lib) under Wine" \
    "$out/linux-demo.txt" "$out/wine-demo-msvc.txt"

# ---- a serial device server: the demo through ser2net on the loopback
# address, raw and with RFC 2217 (Winsock under Wine), must read as the demo
# on the local terminal, and the instrument must see the same lines
ser2net=$(command -v ser2net || echo /usr/sbin/ser2net)
stop_server() {
    [ -n "$server" ] || return 0
    kill "$server" 2>/dev/null || true
    i=0
    while kill -0 "$server" 2>/dev/null && [ $i -lt 40 ]; do
        sleep 0.05
        i=$((i + 1))
    done
    kill -9 "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    server=""
    # The UUCP lock that a killed ser2net would leave names our link.
    rm -f "/var/lock/LCK..$(printf '%s' "$work/com1" | tr / _)"
}
if [ -x "$ser2net" ]; then
    net_ports=$(python3 -c 'import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(" ".join(str(x.getsockname()[1]) for x in s))')
    net_raw=${net_ports% *}
    net_telnet=${net_ports#* }
    cat >"$work/ser2net.yaml" <<CONFIG
connection: &raw
  accepter: tcp,127.0.0.1,$net_raw
  connector: serialdev,$work/com1,9600n81,local
connection: &rfc2217
  accepter: telnet(rfc2217),tcp,127.0.0.1,$net_telnet
  connector: serialdev,$work/com1,9600n81,local
CONFIG
    for url in "socket://127.0.0.1:$net_raw" "rfc2217://127.0.0.1:$net_telnet"; do
        name=${url%%:*}
        start_sims "wine-$name" || fail "the simulators did not start"
        "$ser2net" -n -d -c "$work/ser2net.yaml" -P "$work/ser2net.pid" >>"$log" 2>&1 &
        server=$!
        # Listening, as /proc/net/tcp shows: a probe connection would open the terminal.
        listen=$(printf ' 0100007F:%04X 00000000:0000 0A ' "$net_telnet")
        i=0
        while ! grep -q "$listen" /proc/net/tcp && [ $i -lt 50 ]; do
            sleep 0.1
            i=$((i + 1))
        done
        (cd "$work/app" && RK7153_COM1="$url" wine_run rk7153-demo.exe >"$out/wine-demo-$name.crlf") ||
            fail "Wine demo through $url"
        stop_server
        stop_sims "wine-$name"
        tr -d '\r' <"$out/wine-demo-$name.crlf" >"$out/wine-demo-$name.txt"
        same "demo under Wine through ser2net, $name" "$out/linux-demo.txt" "$out/wine-demo-$name.txt"
        same "demo lines seen by the instrument behind ser2net, $name" \
            "$out/linux-demo-com1.trace.lines" "$out/wine-$name-com1.trace.lines"
    done
else
    echo "test-windows: skipped the device server runs: ser2net is missing (scripts/setup installs it)"
fi

# ---- GPIB: the library named by the setting, then each default name
(cd "$work/app" && RK7153_GPIB_LIBRARY="$(winpath "$work/app/gpibsim.dll")" \
    wine_run session.exe gpib rk7153.dll >"$out/wine-gpib.txt") || fail "Wine GPIB session"
same "GPIB session under Wine, library from RK7153_GPIB_LIBRARY" "$out/linux-gpib.txt" \
    "$out/wine-gpib.txt"

(cd "$work/app-ni" && SESSION_GPIB_CONTROL="$(winpath "$work/app-ni/gpibsim.dll")" \
    wine_run session.exe gpib rk7153.dll >"$out/wine-gpib-ni.txt") || fail "Wine GPIB session, ni4882.dll"
same "GPIB session through ni4882.dll (ibconfig and ThreadIbcnt)" "$out/linux-gpib.txt" \
    "$out/wine-gpib-ni.txt"

(cd "$work/app-gpib32" && SESSION_GPIB_CONTROL="$(winpath "$work/app-gpib32/gpib-32.dll")" \
    wine_run session.exe gpib rk7153.dll >"$out/wine-gpib-32.txt") || fail "Wine GPIB session, gpib-32.dll"
same "GPIB session through gpib-32.dll" "$out/linux-gpib.txt" "$out/wine-gpib-32.txt"

(cd "$work/app-none" && wine_run session.exe no-gpib rk7153.dll >"$out/wine-no-gpib.txt") ||
    fail "Wine session without a GPIB library"
same "no GPIB library: 220" "$out/linux-no-gpib.txt" "$out/wine-no-gpib.txt"

(cd "$work/app-ni" && RK7153_GPIB_LIBRARY='C:\missing\gpib.dll' \
    wine_run session.exe no-gpib rk7153.dll >"$out/wine-no-gpib-setting.txt") ||
    fail "Wine session, setting names a missing library"
same "a setting naming a missing library is not replaced by a default" \
    "$out/linux-no-gpib.txt" "$out/wine-no-gpib-setting.txt"

(cd "$work/planted" && wine_run "$work/app-none/session.exe" no-gpib rk7153.dll \
    >"$out/wine-no-gpib-planted.txt") || fail "Wine session, library in the working directory"
same "a default library in the working directory is not loaded" "$out/linux-no-gpib.txt" \
    "$out/wine-no-gpib-planted.txt"

# ---- calls from several threads at once: each thread reads back its own values
RK7153_GPIB_LIBRARY="$native/sim/libgpibsim.so" run "$native/session/threads" gpib \
    >"$out/linux-threads-gpib.txt" || fail "Linux threads over GPIB"
(cd "$work/app" && RK7153_GPIB_LIBRARY="$(winpath "$work/app/gpibsim.dll")" \
    wine_run threads.exe gpib >"$out/wine-threads-gpib.crlf") || fail "Wine threads over GPIB"
tr -d '\r' <"$out/wine-threads-gpib.crlf" >"$out/wine-threads-gpib.txt"
same "threads over GPIB under Wine" "$out/linux-threads-gpib.txt" "$out/wine-threads-gpib.txt"

start_sims linux-threads || fail "the simulators did not start"
RK7153_COM1="$work/com1" run "$native/session/threads" serial >"$out/linux-threads-serial.txt" ||
    fail "Linux threads over the serial link"
stop_sims linux-threads
start_sims wine-threads || fail "the simulators did not start"
(cd "$work/app" && wine_run threads.exe serial >"$out/wine-threads-serial.crlf") ||
    fail "Wine threads over the serial link"
stop_sims wine-threads
tr -d '\r' <"$out/wine-threads-serial.crlf" >"$out/wine-threads-serial.txt"
same "threads over the serial link under Wine" "$out/linux-threads-serial.txt" \
    "$out/wine-threads-serial.txt"

# ---- every export is the header's __stdcall function
if (cd "$work/app" && wine_run session.exe abi rk7153.dll >"$out/wine-abi.txt"); then
    pass "every export takes its arguments off the stack (__stdcall)"
else
    fail "calling convention of the exports"
    grep -v 'takes \([0-9]*\) bytes, listed \1$' "$out/wine-abi.txt" | head -20 >&2 || true
fi

if [ "$failures" -ne 0 ]; then
    echo "test-windows: $failures failed; transcripts in $out, Wine's messages in $log" >&2
    exit 1
fi
echo "test-windows: all passed"
