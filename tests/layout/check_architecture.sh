#!/bin/sh
# ARCHITECTURE.md names every folder at the top of the tree and under src/
# (as `folder/...` in backticks), and the files it writes in backticks exist.
# usage: check_architecture.sh SOURCE_DIR
set -eu
root=$1
page=$root/ARCHITECTURE.md
[ -f "$page" ] || { echo "no ARCHITECTURE.md in $root"; exit 1; }
status=0

# Folders present in the source dir or tracked by git; build trees and hidden
# folders (but .ci) are not the project's.
folders=$(
    {
        for d in "$root"/* "$root"/.ci "$root"/src/*; do
            [ -d "$d" ] && echo "${d#"$root"/}"
        done
        if git -C "$root" rev-parse --show-toplevel >/dev/null 2>&1; then
            git -C "$root" ls-files | sed -n 's|^\([^/]*\)/.*|\1|p; s|^\(src/[^/]*\)/.*|\1|p'
        fi
    } | grep -v -E '^(build[^/]*|\.[^/]*)$' | sort -u
    [ -d "$root/.ci" ] && echo .ci
)
for f in $(echo "$folders" | sort -u); do
    if ! grep -qF "\`$f/" "$page"; then
        echo "ARCHITECTURE.md does not name the folder $f/"
        status=1
    fi
done

# Paths in backticks: a token with a slash is relative to the top or to src/;
# a file name alone must be some file's name in the tree. <word> and * stand
# for any name. Build products (build/...) are not in the tree.
files=$(cd "$root" && find . -path ./.git -prune -o -path './build*' -prune -o -type f -print)
for token in $(grep -o '`[^`]*`' "$page" | tr -d '`' | grep -E '^[A-Za-z0-9_.*<>/-]+$' | sort -u); do
    case $token in
    build/* | */*) ;;
    *) echo "$token" | grep -qE '^[^.]+\.(h|c|cpp|py|sh|cmake|in|md|txt|map|def|toml|trace|\*)$' || continue ;;
    esac
    case $token in build/*) continue ;; esac
    pattern=$(echo "$token" | sed 's/<[^>]*>/*/g')
    found=""
    case $pattern in
    */*)
        for base in "$root" "$root/src"; do
            # The pattern is a glob on purpose.
            # shellcheck disable=SC2086
            for p in $base/$pattern; do
                [ -e "$p" ] && found=1 && break
            done
            [ -n "$found" ] && break
        done
        ;;
    *)
        for p in $files; do
            # shellcheck disable=SC2254
            case ${p##*/} in $pattern) found=1 && break ;; esac
        done
        ;;
    esac
    if [ -z "$found" ]; then
        echo "ARCHITECTURE.md names $token, which is not in the tree"
        status=1
    fi
done
exit $status
