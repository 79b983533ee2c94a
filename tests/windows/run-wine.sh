#!/bin/sh
# Runs the session program and the demo on Linux, then the 32-bit and the
# 64-bit Windows builds of both under Wine against fresh simulators, and
# compares transcripts and the simulators' traces byte for byte. Also checks
# the export tables, how each DLL finds its GPIB library, callers built the
# MSVC way, the simulator over TCP on both sides and the zips' contents.
# Exits non-zero on any failure.
# usage: run-wine.sh NATIVE_BUILD WIN32_BUILD WIN64_BUILD WORK_DIR
#   NATIVE_BUILD: driver, rk7153-sim, libgpibsim.so, demo; session/ and dist/
#   WINxx_BUILD:  dist/ (DLL, import libraries, simulator, demo, gpibsim/),
#                 packages/ (the zip), session/ (session.exe, threads.exe, stalled_trace.exe,
#                 ni4882.dll, demo_msvc_implib.exe), msvc/ (msvc_consumer.exe)
set -eu
native=$1
win32=$2
win64=$3
work=$4
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

# Only the settings made here reach the runs.
unset RK7153_COM1 RK7153_COM2 RK7153_COM3 RK7153_COM4 RK7153_GPIB_LIBRARY \
    RK7153_SERIAL_TIMEOUT SESSION_COM2_ALIAS SESSION_GPIB_CONTROL
export RK7153_SERIAL_TIMEOUT=1
# One 64-bit prefix runs the programs of both sizes.
export WINEPREFIX="$work/wineprefix64" WINEDEBUG=-all WINEARCH=win64
# No prompts to install .NET or HTML support into a fresh prefix.
export WINEDLLOVERRIDES="mscoree=;mshtml="

mkdir -p "$work"
out="$work/out"
rm -rf "$out"
mkdir -p "$out"
log="$work/wine.log"
: >"$log"
failures=0

arch=""
pass() { echo "test-windows: ok    ${arch:+$arch: }$1"; }
fail() {
    echo "test-windows: FAIL  ${arch:+$arch: }$1" >&2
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
RK7153_GPIB_LIBRARY="$native/sim/libgpibsim.so" run "$native/session/threads" gpib \
    >"$out/linux-threads-gpib.txt" || fail "Linux threads over GPIB"
start_sims linux-threads || fail "the simulators did not start"
RK7153_COM1="$work/com1" run "$native/session/threads" serial >"$out/linux-threads-serial.txt" ||
    fail "Linux threads over the serial link"
stop_sims linux-threads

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

# ---- each DLL as its users get it: the export table, the application
# folders a user makes, then the runs compared with Linux's
suite() {
    arch=$1
    win=$2
    apps=$work/$arch
    if sh "$here/check_exports.sh" "$win/dist/bin/rk7153.dll" "$win/dist/lib/librk7153.dll.a" \
        "$win/dist/lib/rk7153.def" "$root/include/rk7153.h" "$win/dist/lib/rk7153.lib"; then
        pass "exports: the header's functions, undecorated, system DLLs only"
    else
        fail "exports"
    fi

    app() {
        rm -rf "$apps/$1"
        mkdir -p "$apps/$1"
        cp "$win/session/session.exe" "$win/session/threads.exe" "$win/session/stalled_trace.exe" \
            "$win/dist/bin/rk7153.dll" "$apps/$1/"
    }
    app app
    cp "$win/dist/gpibsim/gpibsim.dll" "$win/dist/bin/rk7153-demo.exe" "$win/dist/bin/rk7153.exe" \
        "$win/session/demo_msvc_implib.exe" "$win/msvc/msvc_consumer.exe" "$apps/app/"
    app app-ni
    cp "$win/session/ni4882.dll" "$win/dist/gpibsim/gpibsim.dll" "$apps/app-ni/"
    app app-gpib32
    cp "$win/dist/gpibsim/gpibsim.dll" "$apps/app-gpib32/gpib-32.dll"
    app app-none
    rm -rf "$apps/planted"
    mkdir -p "$apps/planted"
    cp "$win/session/ni4882.dll" "$win/dist/gpibsim/gpibsim.dll" "$apps/planted/"


    # ---- serial: the default name \\.\COM1, a setting made at run time, a
    # missing device
    start_sims wine-$arch || fail "the simulators did not start"
    (cd "$apps/app" && RK7153_COM4='C:\missing\tty' SESSION_COM2_ALIAS='\\.\COM2' \
        wine_run session.exe serial rk7153.dll >"$out/wine-$arch-serial.txt") || fail "Wine serial session"
    stop_sims wine-$arch
    same "serial session under Wine" "$out/linux-serial.txt" "$out/wine-$arch-serial.txt"
    same "serial lines seen by the instrument" "$out/linux-com1.trace.lines" \
        "$out/wine-$arch-com1.trace.lines"
    same "serial lines seen by the refusing instrument" "$out/linux-com2.trace.lines" \
        "$out/wine-$arch-com2.trace.lines"

    start_sims wine-$arch-demo || fail "the simulators did not start"
    (cd "$apps/app" && wine_run rk7153-demo.exe >"$out/wine-$arch-demo.crlf") || fail "Wine demo"
    stop_sims wine-$arch-demo
    # A Windows program's text output ends its lines in CR LF.
    tr -d '\r' <"$out/wine-$arch-demo.crlf" >"$out/wine-$arch-demo.txt"
    same "demo (C caller through the import library) under Wine" "$out/linux-demo.txt" \
        "$out/wine-$arch-demo.txt"
    same "demo lines seen by the instrument" "$out/linux-demo-com1.trace.lines" \
        "$out/wine-$arch-demo-com1.trace.lines"

    start_sims wine-$arch-demo-msvc || fail "the simulators did not start"
    (cd "$apps/app" && wine_run demo_msvc_implib.exe >"$out/wine-$arch-demo-msvc.crlf") ||
        fail "Wine demo linked through rk7153.lib"
    stop_sims wine-$arch-demo-msvc
    tr -d '\r' <"$out/wine-$arch-demo-msvc.crlf" >"$out/wine-$arch-demo-msvc.txt"
    same "demo (C caller through the MSVC import library rk7153.lib) under Wine" \
        "$out/linux-demo.txt" "$out/wine-$arch-demo-msvc.txt"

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
            start_sims "wine-$arch-$name" || fail "the simulators did not start"
            "$ser2net" -n -d -c "$work/ser2net.yaml" -P "$work/ser2net.pid" >>"$log" 2>&1 &
            server=$!
            # Listening, as /proc/net/tcp shows: a probe connection would open the terminal.
            listen=$(printf ' 0100007F:%04X 00000000:0000 0A ' "$net_telnet")
            i=0
            while ! grep -q "$listen" /proc/net/tcp && [ $i -lt 50 ]; do
                sleep 0.1
                i=$((i + 1))
            done
            (cd "$apps/app" && RK7153_COM1="$url" wine_run rk7153-demo.exe >"$out/wine-$arch-demo-$name.crlf") ||
                fail "Wine demo through $url"
            stop_server
            stop_sims "wine-$arch-$name"
            tr -d '\r' <"$out/wine-$arch-demo-$name.crlf" >"$out/wine-$arch-demo-$name.txt"
            same "demo under Wine through ser2net, $name" "$out/linux-demo.txt" "$out/wine-$arch-demo-$name.txt"
            same "demo lines seen by the instrument behind ser2net, $name" \
                "$out/linux-demo-com1.trace.lines" "$out/wine-$arch-$name-com1.trace.lines"
        done
    else
        echo "test-windows: skipped the device server runs: ser2net is missing (scripts/setup installs it)"
    fi

    # ---- GPIB: the library named by the setting, then each default name
    (cd "$apps/app" && RK7153_GPIB_LIBRARY="$(winpath "$apps/app/gpibsim.dll")" \
        wine_run session.exe gpib rk7153.dll >"$out/wine-$arch-gpib.txt") || fail "Wine GPIB session"
    same "GPIB session under Wine, library from RK7153_GPIB_LIBRARY" "$out/linux-gpib.txt" \
        "$out/wine-$arch-gpib.txt"

    (cd "$apps/app-ni" && SESSION_GPIB_CONTROL="$(winpath "$apps/app-ni/gpibsim.dll")" \
        wine_run session.exe gpib rk7153.dll >"$out/wine-$arch-gpib-ni.txt") || fail "Wine GPIB session, ni4882.dll"
    same "GPIB session through ni4882.dll (ibconfig and ThreadIbcnt)" "$out/linux-gpib.txt" \
        "$out/wine-$arch-gpib-ni.txt"

    (cd "$apps/app-gpib32" && SESSION_GPIB_CONTROL="$(winpath "$apps/app-gpib32/gpib-32.dll")" \
        wine_run session.exe gpib rk7153.dll >"$out/wine-$arch-gpib-32.txt") || fail "Wine GPIB session, gpib-32.dll"
    same "GPIB session through gpib-32.dll" "$out/linux-gpib.txt" "$out/wine-$arch-gpib-32.txt"

    (cd "$apps/app-none" && wine_run session.exe no-gpib rk7153.dll >"$out/wine-$arch-no-gpib.txt") ||
        fail "Wine session without a GPIB library"
    same "no GPIB library: 220" "$out/linux-no-gpib.txt" "$out/wine-$arch-no-gpib.txt"

    (cd "$apps/app-ni" && RK7153_GPIB_LIBRARY='C:\missing\gpib.dll' \
        wine_run session.exe no-gpib rk7153.dll >"$out/wine-$arch-no-gpib-setting.txt") ||
        fail "Wine session, setting names a missing library"
    same "a setting naming a missing library is not replaced by a default" \
        "$out/linux-no-gpib.txt" "$out/wine-$arch-no-gpib-setting.txt"

    (cd "$apps/planted" && wine_run "$apps/app-none/session.exe" no-gpib rk7153.dll \
        >"$out/wine-$arch-no-gpib-planted.txt") || fail "Wine session, library in the working directory"
    same "a default library in the working directory is not loaded" "$out/linux-no-gpib.txt" \
        "$out/wine-$arch-no-gpib-planted.txt"

    # ---- calls from several threads at once: each thread reads back its own values
    (cd "$apps/app" && RK7153_GPIB_LIBRARY="$(winpath "$apps/app/gpibsim.dll")" \
        wine_run threads.exe gpib >"$out/wine-$arch-threads-gpib.crlf") || fail "Wine threads over GPIB"
    tr -d '\r' <"$out/wine-$arch-threads-gpib.crlf" >"$out/wine-$arch-threads-gpib.txt"
    same "threads over GPIB under Wine" "$out/linux-threads-gpib.txt" "$out/wine-$arch-threads-gpib.txt"

    start_sims wine-$arch-threads || fail "the simulators did not start"
    (cd "$apps/app" && wine_run threads.exe serial >"$out/wine-$arch-threads-serial.crlf") ||
        fail "Wine threads over the serial link"
    stop_sims wine-$arch-threads
    tr -d '\r' <"$out/wine-$arch-threads-serial.crlf" >"$out/wine-$arch-threads-serial.txt"
    same "threads over the serial link under Wine" "$out/linux-threads-serial.txt" \
        "$out/wine-$arch-threads-serial.txt"

    # ---- a trace sink nobody reads: every call returns, and the lines lost are counted
    for sink in pipe stderr; do
        if (cd "$apps/app" && wine_run stalled_trace.exe "$sink" >"$out/wine-$arch-stalled-$sink.txt"); then
            pass "trace into a $sink nobody reads: the calls return, the lost lines are counted"
        else
            fail "trace into a $sink nobody reads"
            cat "$out/wine-$arch-stalled-$sink.txt" >&2
        fi
    done

    # ---- every export is the header's __stdcall function (x64 has one convention)
    if [ "$arch" = win32 ]; then
        if (cd "$apps/app" && wine_run session.exe abi rk7153.dll >"$out/wine-$arch-abi.txt"); then
            pass "every export takes its arguments off the stack (__stdcall)"
        else
            fail "calling convention of the exports"
            grep -v 'takes \([0-9]*\) bytes, listed \1$' "$out/wine-$arch-abi.txt" | head -20 >&2 || true
        fi
    fi
    . "$here/check_unload.sh"
}

suite win32 "$win32"
suite win64 "$win64"
arch=""

# ---- the simulator over TCP, as "Trying it on Windows" uses it: the Linux
# rk7153-sim --listen and the Windows ones under Wine, raw and with
# --rfc2217. A caller through it reads as the demo on the local terminal, and
# the instrument sees the same lines.
listen_pid=""
listen_url=""
# listen_start NAME PROGRAM ARGS...: the simulator's trace in $out/NAME.trace
listen_start() {
    name=$1
    shift
    "$@" --trace --listen 127.0.0.1:0 >"$out/$name.trace" 2>&1 &
    listen_pid=$!
    i=0
    while ! grep -q '://' "$out/$name.trace" && [ $i -lt 100 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    listen_url=$(head -n 1 "$out/$name.trace" | tr -d '\r')
    case $listen_url in
    socket://127.0.0.1:* | rfc2217://127.0.0.1:*) ;;
    *)
        fail "$name: the simulator printed no address ($listen_url)"
        return 1
        ;;
    esac
}
# The trace without its address line, stamps and the connection's own
# events: the lines the instrument saw.
listen_stop() {
    kill "$listen_pid" 2>/dev/null || true
    wait "$listen_pid" 2>/dev/null || true
    listen_pid=""
    tail -n +2 "$out/$1.trace" | tr -d '\r' |
        sed -E 's/^[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{6} \[[0-9]+\] //' |
        grep -v -e '^  tcp !! ' -e '^  rfc2217 !! ' >"$out/$1.trace.lines" || true
}
# caller NAME: runs a Windows caller (the rest of the arguments) through
# $listen_url under Wine; its text in $out/NAME.txt
caller() {
    name=$1
    dir=$2
    shift 2
    (cd "$dir" && RK7153_COM1="$listen_url" wine_run "$@" >"$out/$name.crlf") || fail "$name"
    tr -d '\r' <"$out/$name.crlf" >"$out/$name.txt"
}

for server in linux-raw linux-rfc2217 win64-raw win64-rfc2217 win32-raw; do
    case $server in
    linux-*) program="$native/sim/rk7153-sim" ;;
    win64-*) program="wine $win64/dist/bin/rk7153-sim.exe" ;;
    win32-*) program="wine $win32/dist/bin/rk7153-sim.exe" ;;
    esac
    option=""
    [ "${server#*-}" = rfc2217 ] && option=--rfc2217
    # shellcheck disable=SC2086 # the program may be "wine PATH"
    listen_start "listen-$server" $program $option || continue
    case $server in
    linux-raw)
        caller "listen-$server-win32-demo" "$work/win32/app" rk7153-demo.exe
        same "demo (win32) through rk7153-sim --listen (Linux), raw" "$out/linux-demo.txt" \
            "$out/listen-$server-win32-demo.txt"
        ;;
    win32-* | win64-*)
        RK7153_COM1="$listen_url" run "$native/examples/rk7153-demo" >"$out/listen-$server-linux-demo.txt" ||
            fail "Linux demo through rk7153-sim.exe --listen ($server)"
        same "Linux demo through rk7153-sim.exe --listen under Wine ($server)" "$out/linux-demo.txt" \
            "$out/listen-$server-linux-demo.txt"
        ;;
    esac
    if [ "$server" != win32-raw ]; then
        caller "listen-$server-win64-demo" "$work/win64/app" rk7153-demo.exe
        same "demo (win64) through rk7153-sim --listen ($server)" "$out/linux-demo.txt" \
            "$out/listen-$server-win64-demo.txt"
    fi
    listen_stop "listen-$server"
    # Every caller above ran the demo: the instrument saw its lines, once per run.
    runs=$(cat "$out"/listen-"$server"-*-demo.txt | grep -c '^demo finished' || true)
    : >"$out/listen-$server.expected"
    for _ in $(seq "$runs"); do cat "$out/linux-demo-com1.trace.lines" >>"$out/listen-$server.expected"; done
    same "lines the instrument behind --listen saw ($server)" "$out/listen-$server.expected" \
        "$out/listen-$server.trace.lines"
done

# One client at a time: the Windows simulator tells a second one and closes it.
listen_start listen-busy wine "$win64/dist/bin/rk7153-sim.exe" &&
    if python3 - "${listen_url##*:}" <<'PY'; then
import socket, sys
port = int(sys.argv[1])
first = socket.create_connection(("127.0.0.1", port), timeout=10)
first.sendall(b"\x02*IDN?\n\x03")
assert first.recv(1) == b"\x06"
second = socket.create_connection(("127.0.0.1", port), timeout=10)
text = b""
while True:
    chunk = second.recv(200)
    if not chunk:
        break
    text += chunk
assert text == b"rk7153-sim: busy: one client at a time, and one is connected\r\n", text
first.sendall(b"\x04")
assert first.recv(100).startswith(b"\x02SIMCAL,"), "the first client lost its answer"
PY
        pass "rk7153-sim.exe --listen refuses a second client and keeps the first"
    else
        fail "rk7153-sim.exe --listen with a second client"
    fi
listen_stop listen-busy

# ---- the tool, rk7153.exe from each zip, against the Linux simulator and
# the Windows one under Wine: what it prints and its exit status as on Linux
tool_run() { # NAME PROGRAM...: three commands, their output and status
    name=$1
    shift
    for command in 'query *IDN?' 'output 5 V' 'output'; do
        set -f
        status=0
        # shellcheck disable=SC2086 # the words of the command
        RK7153_COM1="$listen_url" run "$@" $command >"$out/$name.part" 2>&1 || status=$?
        set +f
        tr -d '\r' <"$out/$name.part"
        echo "[$command: exit $status]"
    done >"$out/$name.txt"
}
for server in linux win64; do
    case $server in
    linux) listen_start "tool-$server" "$native/sim/rk7153-sim" || continue ;;
    win64) listen_start "tool-$server" wine "$win64/dist/bin/rk7153-sim.exe" || continue ;;
    esac
    tool_run "tool-$server-linux" "$native/tools/rk7153"
    for a in win32 win64; do
        (cd "$work/$a/app" && tool_run "tool-$server-$a" wine rk7153.exe)
        same "$a rk7153.exe query, output 5 V, output through the $server simulator" \
            "$out/tool-$server-linux.txt" "$out/tool-$server-$a.txt"
    done
    listen_stop "tool-$server"
done
if ! grep -q '^SIMCAL,' "$out/tool-linux-linux.txt" || ! grep -qx '5.000000 V' "$out/tool-linux-linux.txt"; then
    fail "the Linux tool's reference run"
    cat "$out/tool-linux-linux.txt" >&2
fi

# ---- rk7153.exe serve: a raw SCPI client's query through it, under Wine
for a in win32 win64; do
    if sh "$here/check_serve.sh" "$work/$a/app" "$native/sim/rk7153-sim" "$out/serve-$a"; then
        pass "$a rk7153.exe serve: a query and the server's own error through the SCPI raw socket"
    else
        fail "$a rk7153.exe serve"
    fi
done

# ---- callers built the MSVC way (clang-cl, lld-link, rk7153.lib)
listen_start listen-msvc "$native/sim/rk7153-sim" && for a in win32 win64; do
    caller "msvc-$a" "$work/$a/app" msvc_consumer.exe
    if grep -q '^SIMCAL,RK7153-' "$out/msvc-$a.txt" && grep -qx 'status 0' "$out/msvc-$a.txt"; then
        pass "$a caller built by clang-cl and lld-link through rk7153.lib"
    else
        fail "$a caller built by clang-cl and lld-link"
        cat "$out/msvc-$a.txt" >&2
    fi
done
listen_stop listen-msvc
sh "$here/check_names.sh" "$native/sim/rk7153-sim" "$work" "$win32" "$win64" || fail "check_names.sh"

for a in win32 win64; do eval "build=\$$a"; if sh "$here/check_help.sh" "$work/$a/app" "$build/dist/bin/rk7153-sim.exe" "$out/help-$a"; then pass "$a help names no Linux-only feature"; else fail "$a help"; fi; done

# ---- the zips hold what the list says, and nothing else
for a in win32 win64; do
    eval "build=\$$a"
    zip=$(ls "$build"/packages/rk7153-*-"$a".zip 2>/dev/null | head -n 1)
    if [ -z "$zip" ]; then
        fail "no $a zip"
        continue
    fi
    top=$(basename "$zip" .zip)
    version=${top#rk7153-}
    version=${version%-"$a"}
    case $a in
    win32) tag=win32 ;;
    win64) tag=win_amd64 ;;
    esac
    grep -v '^#' "$here/zip-contents.txt" | sed -e "s/@VERSION@/$version/" -e "s/@WHEEL_TAG@/$tag/" |
        sort >"$out/zip-$a.expected"
    unzip -Z1 "$zip" | grep -v '/$' | sed "s|^$top/||" |
        sed 's|^share/doc/rk7153/html/.*|share/doc/rk7153/html/*|' | sort -u >"$out/zip-$a.listed"
    same "$a zip: $(basename "$zip") holds the listed files" "$out/zip-$a.expected" "$out/zip-$a.listed"
    # The wheel is tagged for the zip's width and carries that width's DLL
    # alone, the very one of the zip.
    rm -rf "$out/zip-$a" && mkdir -p "$out/zip-$a"
    if (cd "$out/zip-$a" && unzip -q "$zip") &&
        /usr/bin/python3 "$root/tests/python/check_wheel.py" "$out/zip-$a/$top"/share/rk7153/wheels/*.whl \
            "py3-none-$tag" "$root" "rk7153/$a/rk7153.dll=$build/dist/bin/rk7153.dll" &&
        cmp -s "$out/zip-$a/$top/bin/rk7153.dll" "$build/dist/bin/rk7153.dll"; then
        pass "$a zip: its DLL, and its wheel tagged py3-none-$tag with that DLL alone"
    else
        fail "$a zip: the DLL in the zip and its wheel"
    fi
done
sh "$here/check_installer.sh" "$win32" "$win64" "$work" || fail "the installers (check_installer.sh)"

if sh "$here/check_resources.sh" "$root" "$win32/dist" "$win64/dist"; then pass "version resources: rk7153.dll, rk7153.exe, rk7153-sim.exe"; else fail "version resources"; fi

if [ "$failures" -ne 0 ]; then
    echo "test-windows: $failures failed; transcripts in $out, Wine's messages in $log" >&2
    exit 1
fi
echo "test-windows: all passed"
