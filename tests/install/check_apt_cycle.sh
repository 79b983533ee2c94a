#!/bin/sh
# Installs the Debian packages with apt, uses them once (so Python writes its
# byte code), removes them and checks that only their conffiles are left,
# then purges them and checks that nothing of theirs is left. Needs root;
# changes this machine's installed packages, so it refuses to start while
# any of them is installed, and purges them again when it fails half-way.
# usage: check_apt_cycle.sh SCRATCH DEB...
set -eu
scratch=$1
shift
fail() {
    echo "apt check: $*" >&2
    exit 1
}
[ "$(id -u)" -eq 0 ] || fail "needs root"
rm -rf "$scratch"
mkdir -p "$scratch"

packages=""
for deb in "$@"; do
    packages="$packages $(dpkg-deb -f "$deb" Package)"
    # apt takes a file for a package name unless its path has a slash.
    case $deb in
    /*) set -- "$@" "$deb" ;;
    *) set -- "$@" "$PWD/$deb" ;;
    esac
    shift
done
# Anything of ours known to dpkg, in any state but "not installed".
ours() {
    dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' 'librk7153*' 'rk7153*' 'python3-rk7153*' \
        2>/dev/null | grep -v '^un ' || true
}
present=$(ours)
[ -z "$present" ] ||
    fail "rk7153 packages are already on this machine; purge them first:$(echo; echo "$present")"

# apt waits for a lock another process holds rather than failing at once.
apt_get() {
    DEBIAN_FRONTEND=noninteractive apt-get -y -o DPkg::Lock::Timeout=600 "$@" \
        >>"$scratch/apt.log" 2>&1 || { tail -30 "$scratch/apt.log" >&2; fail "apt-get $*"; }
}
# shellcheck disable=SC2086
trap 'dpkg --purge $packages >>"$scratch/apt.log" 2>&1 || true' EXIT INT TERM

apt_get install --no-install-recommends "$@"
# The paths each package put down, and its conffiles.
for package in $packages; do
    dpkg -L "$package" | grep -vx "/\." >>"$scratch/paths"
    dpkg-query -W -f='${Conffiles}\n' "$package" | awk 'NF { print $1 }' >>"$scratch/conffiles"
done
sort -u -o "$scratch/paths" "$scratch/paths"

# Used once, as a user would (Debian's python3, the one the package is for).
for program in /usr/bin/rk7153 /usr/bin/rk7153-sim; do
    if grep -qxF "$program" "$scratch/paths"; then
        "$program" --help >/dev/null || fail "the installed $program does not run"
    fi
done
if grep -q '/dist-packages/rk7153/__init__\.py$' "$scratch/paths"; then
    /usr/bin/python3 -c 'import rk7153, rk7153.ffi' ||
        fail "/usr/bin/python3 cannot import the installed rk7153"
    /usr/bin/python3 -B -c 'import compileall, sys, rk7153, os
sys.exit(not compileall.compile_dir(os.path.dirname(rk7153.__file__), quiet=1, force=True))' ||
        fail "byte-compiling the installed rk7153"
fi

# What is left of the packages' paths: files and links, and folders no other
# package owns.
leftovers() {
    while read -r path; do
        if [ -d "$path" ] && [ ! -L "$path" ]; then
            dpkg -S "$path" >/dev/null 2>&1 || echo "$path/ ($(ls -A "$path" | head -n 5 | tr '\n' ' '))"
        elif [ -e "$path" ] || [ -L "$path" ]; then
            grep -qxF "$path" "$scratch/conffiles" && [ "$1" = remove ] || echo "$path"
        fi
    done <"$scratch/paths"
}

# shellcheck disable=SC2086
apt_get remove $packages
left=$(leftovers remove)
[ -z "$left" ] || fail "apt remove left behind:$(echo; echo "$left")"
# A package removed with no conffile left is gone from dpkg's list already:
# apt purges the others.
known=$(ours | awk '{ print $2 }' | tr '\n' ' ')
if [ -n "$known" ]; then
    # shellcheck disable=SC2086
    apt_get purge $known
fi
left=$(leftovers purge)
[ -z "$left" ] || fail "apt purge left behind:$(echo; echo "$left")"
present=$(ours)
[ -z "$present" ] || fail "dpkg still lists after apt purge:$(echo; echo "$present")"
trap - EXIT INT TERM
echo "apt check: installed, removed and purged$packages; nothing left behind"
