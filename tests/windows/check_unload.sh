# Sourced by run-wine.sh in suite(): the DLL freed without rk7153_close and
# loaded again in the same process opens the same COM port and GPIB device.
start_sims wine-$arch-unload || fail "the simulators did not start"
if (cd "$apps/app" && RK7153_GPIB_LIBRARY="$(winpath "$apps/app/gpibsim.dll")" \
    wine_run "$win/session/unload.exe" "$(winpath "$apps/app/rk7153.dll")" 1 5 \
    >"$out/wine-$arch-unload.txt"); then
    pass "FreeLibrary without close: the next load opens COM1 and GPIB 5 again"
else
    fail "FreeLibrary without close"
    cat "$out/wine-$arch-unload.txt" >&2
fi
stop_sims wine-$arch-unload
