#!/bin/sh
# The Windows builds' help describes the Windows builds: the tool's --help,
# every subcommand's (found from the help itself, so a new one is checked
# too) and the simulator's name none of the Linux build's features, and say
# what Windows has instead (Ctrl-Z then Enter, TCP only).
# usage: check_help.sh APP_DIR SIM_EXE OUT_DIR
# APP_DIR holds rk7153.exe and its DLL; the texts are kept in OUT_DIR.
set -u
app=$1
sim=$2
out=$3
mkdir -p "$out"
status=0
linux_only='pseudo-terminal|--link|SIGHUP|XDG|Ctrl-D|history|line editing|/dev/'

# help NAME PROGRAM...: the text in $out/NAME.txt, without the CRs
help() {
    name=$1
    shift
    if ! timeout 120 "$@" --help >"$out/$name.crlf" 2>/dev/null; then
        echo "check_help: $name --help failed" >&2
        status=1
    fi
    tr -d '\r' <"$out/$name.crlf" >"$out/$name.txt"
    if ! grep -q '^Usage: ' "$out/$name.txt"; then
        echo "check_help: $name --help printed no usage" >&2
        status=1
    fi
    found=$(grep -inE -- "$linux_only" "$out/$name.txt")
    if [ -n "$found" ]; then
        echo "check_help: $name --help names what only the Linux build has:" >&2
        printf '%s\n' "$found" | sed 's/^/    /' >&2
        status=1
    fi
}

# The subcommands a help text lists, one a line.
subcommands() {
    sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p' "$1"
}

# wants NAME TEXT: the help says what this build does instead.
wants() {
    if ! grep -qF -- "$2" "$out/$1.txt"; then
        echo "check_help: $1 --help does not say '$2'" >&2
        status=1
    fi
}

cd "$app" || exit 1
help tool wine rk7153.exe
for command in $(subcommands "$out/tool.txt"); do
    help "tool-$command" wine rk7153.exe "$command"
    for sub in $(subcommands "$out/tool-$command.txt"); do
        help "tool-$command-$sub" wine rk7153.exe "$command" "$sub"
    done
done
help sim wine "$sim"

wants tool-term "Ctrl-Z then Enter"
wants tool-ports "the COM ports the system names"
wants tool '\\.\COM3'
wants sim "over TCP"
# Nothing was left unchecked by a help that lists no subcommands.
[ -s "$out/tool-memory.txt" ] || {
    echo "check_help: the subcommands were not found in the tool's help" >&2
    status=1
}
exit "$status"
