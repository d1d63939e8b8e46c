#!/usr/bin/env bash
# Installs a build into a scratch prefix and checks what lands there, as a user would get it:
# the programs run from the prefix alone, and the menu entry and icon pass the desktop's tools.
# usage: install_tree.sh BUILD_DIR gui|nogui   (CMAKE: the cmake to install with)
set -euo pipefail

build_dir=${1:?build directory}
gui=${2:?gui or nogui}

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

"${CMAKE:-cmake}" --install "$build_dir" --prefix "$prefix" >/dev/null

programs=(wexleyctl cardsim)
if [ "$gui" = gui ]; then
    programs+=(wexleyterm)
fi
for p in "${programs[@]}"; do
    exe=$prefix/bin/$p
    if [ ! -f "$exe" ] || [ ! -x "$exe" ]; then
        fail "bin/$p is missing or not executable"
        continue
    fi
    # A run path or a library found only in the build tree breaks once the build is gone.
    if readelf -d "$exe" | grep -E 'R(UN)?PATH' | grep -qF "$build_dir"; then
        fail "bin/$p keeps a run path into the build tree"
    fi
    bad_libs=$(ldd "$exe" | grep -F -e 'not found' -e "$build_dir" || true)
    [ -z "$bad_libs" ] || fail "bin/$p needs libraries it will not find: $bad_libs"
done

for p in wexleyctl cardsim; do
    if [ -x "$prefix/bin/$p" ]; then
        if ! out=$(cd / && "$prefix/bin/$p" --help 2>&1); then
            fail "bin/$p --help failed: $out"
        elif ! grep -q "^usage: $p" <<<"$out"; then
            fail "bin/$p --help printed no usage: $out"
        fi
    fi
done

desktop=$prefix/share/applications/wexleyterm.desktop
icon=$prefix/share/icons/hicolor/scalable/apps/wexleyterm.svg
if [ "$gui" = gui ]; then
    if [ ! -f "$desktop" ]; then
        fail "share/applications/wexleyterm.desktop is missing"
    else
        if ! command -v desktop-file-validate >/dev/null; then
            fail "desktop-file-validate is not installed (desktop-file-utils)"
        elif ! out=$(desktop-file-validate "$desktop" 2>&1) || [ -n "$out" ]; then
            fail "desktop-file-validate: $out"
        fi
        # The menu starts the program and finds the icon by these names.
        exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
        icon_name=$(sed -n 's/^Icon=//p' "$desktop")
        [ -x "$prefix/bin/$exec_name" ] || fail "Exec=$exec_name is not an installed program"
        [ "$icon_name" = wexleyterm ] || fail "Icon=$icon_name is not the installed icon's name"
    fi
    if [ ! -f "$icon" ]; then
        fail "share/icons/hicolor/scalable/apps/wexleyterm.svg is missing"
    elif command -v xmllint >/dev/null; then
        xmllint --noout "$icon" || fail "the icon is not well-formed XML"
    else
        python3 -c 'import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])' "$icon" ||
            fail "the icon is not well-formed XML"
    fi
else
    # Without the Qt program there is nothing for a menu entry to start.
    [ ! -e "$desktop" ] || fail "a menu entry was installed without the Qt program"
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed in the installed tree" >&2
    exit 1
fi
echo "installed tree in order: ${programs[*]}"
