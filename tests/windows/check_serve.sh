#!/bin/sh
# rk7153.exe serve under Wine, the Linux simulator behind it over TCP: a
# client's query through the SCPI raw socket, and the server's own error.
# usage: check_serve.sh APP_DIR SIMULATOR OUT_DIR   (APP_DIR holds rk7153.exe
# and rk7153.dll; exits non-zero on a failure)
set -eu
app=$1
sim=$2
out=$3
mkdir -p "$out"
sim_pid=""
serve_pid=""
stop() {
    for pid in $serve_pid $sim_pid; do
        kill "$pid" 2>/dev/null || true
        i=0
        while kill -0 "$pid" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
        kill -9 "$pid" 2>/dev/null || true
    done
}
trap stop EXIT
# wait_for FILE PATTERN: bounded (60 s: Wine starts slowly).
wait_for() {
    i=0
    while ! grep -q "$2" "$1" 2>/dev/null && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
    grep -q "$2" "$1"
}

"$sim" --listen 127.0.0.1:0 >"$out/serve-sim.out" 2>&1 &
sim_pid=$!
wait_for "$out/serve-sim.out" '://' || { echo "check_serve: the simulator did not start" >&2; exit 1; }
address=$(head -n 1 "$out/serve-sim.out" | tr -d '\r')

(cd "$app" && exec wine rk7153.exe --device "$address" serve --scpi-raw 127.0.0.1:0) \
    >/dev/null 2>"$out/serve.log" &
serve_pid=$!
wait_for "$out/serve.log" 'serving until' || {
    cat "$out/serve.log" >&2
    echo "check_serve: rk7153.exe serve did not start" >&2
    exit 1
}
port=$(tr -d '\r' <"$out/serve.log" | sed -n 's/.* scpi-raw listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p')
/usr/bin/python3 - "$port" <<'PY'
import socket, sys
with socket.create_connection(("127.0.0.1", int(sys.argv[1])), 30) as s:
    s.settimeout(30)
    s.sendall(b"*IDN?\n" + b"X" * 120 + b"\nSYST:ERR?\nSYST:ERR?\n")
    got = b""
    while got.count(b"\n") < 3:
        data = s.recv(4096)
        assert data, got
        got += data
lines = got.decode().splitlines()
assert lines[0].startswith("SIMCAL,RK7153-"), lines
assert lines[1:] == ['-223,"Too much data"', '0,"No error"'], lines
PY
tr -d '\r' <"$out/serve.log" | grep -q 'scpi-raw connected$' || {
    cat "$out/serve.log" >&2
    echo "check_serve: no connect line in the log" >&2
    exit 1
}
