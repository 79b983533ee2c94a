#!/bin/sh
# The installers of both widths under Wine: a silent install leaves PATH
# alone unless asked; with /ADD_TO_PATH it puts every file of the zip into
# Program Files of its width, bin\ on the system PATH (a new cmd runs the
# tool) and the Start menu entries; the silent uninstall then leaves no
# file, link, PATH entry or registration behind.
# usage: check_installer.sh WIN32_BUILD WIN64_BUILD WORK_DIR
#   WINxx_BUILD: packages/ (the zip and the installer); WINEPREFIX set by the caller
set -eu
win32=$1
win64=$2
work=$3/installer
rm -rf "$work"
mkdir -p "$work"
log="$work/wine.log"
failures=0
arch=""
# printf, not echo: the Windows paths hold backslashes.
pass() { printf 'test-windows: ok    %s: installer: %s\n' "$arch" "$1"; }
fail() {
    printf 'test-windows: FAIL  %s: installer: %s\n' "$arch" "$1" >&2
    failures=$((failures + 1))
}
env_key='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
system_path() { timeout 60 wine reg query "$env_key" /v Path 2>>"$log" | tr -d '\r'; }
# The uninstaller runs from a copy of itself and returns at once: wait,
# bounded, for it to have removed its own folder.
uninstall() {
    timeout 120 wine "$1\\Uninstall.exe" /S >>"$log" 2>&1 || return 1
    i=0
    while [ -e "$2" ] && [ $i -lt 300 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    [ ! -e "$2" ]
}

# installed DIR: the files below DIR, as the zip names them.
installed() { (cd "$1" && find . -type f | sed 's|^\./||' | sort); }

for arch in win32 win64; do
    case $arch in
    win32) build=$win32 folder='Program Files (x86)' ;;
    win64) build=$win64 folder='Program Files' ;;
    esac
    exe=$(ls "$build"/packages/rk7153-*-$arch.exe 2>/dev/null | head -n 1)
    zip=$(ls "$build"/packages/rk7153-*-$arch.zip 2>/dev/null | head -n 1)
    if [ -z "$exe" ] || [ -z "$zip" ]; then
        fail "no installer or no zip in $build/packages"
        continue
    fi
    top=$(basename "$zip" .zip)
    version=${top#rk7153-}
    version=${version%-"$arch"}
    dir="$WINEPREFIX/drive_c/$folder/rk7153"
    windir="C:\\$folder\\rk7153"
    links="$menu/RK7153 driver $version (${arch#win}-bit)"
    # A run stopped halfway may have left an install in the prefix.
    if [ -e "$dir/Uninstall.exe" ]; then
        uninstall "$windir" "$dir" || fail "the earlier install in $dir would not go"
    fi
    before=$(system_path)

    # Plain silent install: the files, no PATH entry.
    if timeout 120 wine "$exe" /S >>"$log" 2>&1 && [ -f "$dir/bin/rk7153.dll" ] &&
        [ "$(system_path)" = "$before" ]; then
        pass "silent install into $folder, PATH left alone"
    else
        fail "silent install without /ADD_TO_PATH"
    fi
    uninstall "$windir" "$dir" || fail "silent uninstall of the plain install"

    # With the PATH entry: everything the zip holds, and the uninstaller.
    if ! timeout 120 wine "$exe" /S /ADD_TO_PATH >>"$log" 2>&1; then
        fail "silent install with /ADD_TO_PATH"
        continue
    fi
    unzip -Z1 "$zip" | grep -v '/$' | sed "s|^$top/||" | sort >"$work/$arch.zip"
    printf 'Uninstall.exe\n' | cat - "$work/$arch.zip" | sort >"$work/$arch.expected"
    installed "$dir" >"$work/$arch.installed" 2>/dev/null || true
    if cmp -s "$work/$arch.expected" "$work/$arch.installed"; then
        pass "the zip's files and the uninstaller in $folder\\rk7153"
    else
        fail "installed files differ from the zip's"
        diff "$work/$arch.expected" "$work/$arch.installed" | head -20 >&2 || true
    fi
    if system_path | grep -qiF "$windir\\bin"; then
        pass "$windir\\bin on the system PATH"
    else
        fail "no PATH entry for $windir\\bin"
    fi
    # A new cmd, from a folder without the tool, finds the installed one.
    (cd "$work" && unset WINEPATH && timeout 120 wine cmd /c "rk7153 --version" \
        >"$work/$arch.version" 2>>"$log") || true
    if tr -d '\r' <"$work/$arch.version" | grep -qx "rk7153 $version"; then
        pass "rk7153 --version from a new cmd"
    else
        fail "rk7153 from a new cmd: $(head -c 200 "$work/$arch.version")"
    fi
    (cd "$links" 2>/dev/null && ls) | sort >"$work/$arch.links" || true
    printf '%s\n' "RK7153 API reference.lnk" "RK7153 simulator.lnk" "RK7153 terminal.lnk" \
        "Uninstall.lnk" >"$work/$arch.links.expected"
    if cmp -s "$work/$arch.links.expected" "$work/$arch.links"; then
        pass "Start menu: reference, terminal, simulator, uninstaller"
    else
        fail "Start menu entries: $(tr '\n' ',' <"$work/$arch.links")"
    fi

    # Silent uninstall: nothing of it left.
    if ! uninstall "$windir" "$dir"; then
        fail "silent uninstall left $dir"
        continue
    fi
    # The uninstaller's copy goes on after its folder is gone (the Start menu
    # and PATH come later): wait, bounded, for the rest before judging.
    i=0
    while { [ -e "$links" ] || [ "$(system_path)" != "$before" ]; } && [ $i -lt 100 ]; do
        sleep 0.2
        i=$((i + 1))
    done
    left=""
    [ ! -e "$links" ] || left="$left Start-menu-folder"
    [ "$(system_path)" = "$before" ] || left="$left PATH-entry"
    ! timeout 60 wine reg query "$uninstall_key\\rk7153-$version-$arch" >>"$log" 2>&1 ||
        left="$left registration"
    if [ -z "$left" ]; then
        pass "silent uninstall leaves nothing"
    else
        fail "silent uninstall left:$left"
    fi
done
[ "$failures" -eq 0 ]
