#!/usr/bin/env bash
# Installs a build into a scratch prefix and checks what lands there, as a user would get it:
# the programs run from the prefix alone and give the build's version, the manual pages render
# without a warning, and the menu entry, icon and AppStream metainfo pass the desktop's tools.
# usage: install_tree.sh BUILD_DIR gui|nogui VERSION   (CMAKE: the cmake to install with)
set -euo pipefail

build_dir=${1:?build directory}
gui=${2:?gui or nogui}
version=${3:?version}
app_id=com.corvathterminal.WexleyTerm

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

# --help and --version answer on standard output, the Qt program's without a display.
for p in "${programs[@]}"; do
    if [ -x "$prefix/bin/$p" ]; then
        if ! out=$(cd / && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
            "$prefix/bin/$p" --help 2>/dev/null); then
            fail "bin/$p --help failed: $out"
        elif ! grep -q "^usage: $p" <<<"$out"; then
            fail "bin/$p --help printed no usage: $out"
        fi
        out=$(cd / && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
            "$prefix/bin/$p" --version 2>/dev/null) || fail "bin/$p --version failed"
        [ "$out" = "$p (WexleyTerm) $version" ] ||
            fail "bin/$p --version printed '$out', not '$p (WexleyTerm) $version'"
    fi
done

# Each program's page, rendered as man does, says nothing on stderr.
for p in "${programs[@]}"; do
    page=$prefix/share/man/man1/$p.1.gz
    if [ ! -f "$page" ]; then
        fail "share/man/man1/$p.1.gz is missing"
        continue
    fi
    zcat "$page" | grep -qF "WexleyTerm $version" || fail "$p(1) does not name version $version"
    warnings=$(zcat "$page" | groff -ww -z -man 2>&1)
    [ -z "$warnings" ] || fail "groff warns on $p(1): $warnings"
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns on $p(1): $warnings"
    # The page's exit statuses are the ones --help lists.
    text=$(LC_ALL=C MANWIDTH=200 man -l "$page" 2>/dev/null | col -b)
    while read -r code meaning; do
        grep -qE "^ +$code\$" <<<"$text" || fail "$p(1) does not list exit status $code"
        grep -qF "$meaning" <<<"$text" || fail "$p(1) does not say '$meaning'"
    done < <("$prefix/bin/$p" --help | sed -n '/^exit status:/,$s/^ *\([0-9][0-9]*\)  \(.*\)/\1 \2/p')
done

for c in wexleyctl cardsim; do
    [ -f "$prefix/share/bash-completion/completions/$c" ] ||
        fail "share/bash-completion/completions/$c is missing"
done

desktop=$prefix/share/applications/$app_id.desktop
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
icon=$prefix/share/icons/hicolor/scalable/apps/wexleyterm.svg
if [ "$gui" = gui ]; then
    if [ ! -f "$desktop" ]; then
        fail "share/applications/$app_id.desktop is missing"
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
    if [ ! -f "$metainfo" ]; then
        fail "share/metainfo/$app_id.metainfo.xml is missing"
    else
        out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli: $out"
        grep -qF "<release version=\"$version\"" "$metainfo" ||
            fail "the metainfo names no release $version"
        grep -qF "<launchable type=\"desktop-id\">$app_id.desktop<" "$metainfo" ||
            fail "the metainfo does not launch $app_id.desktop"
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
    [ ! -e "$metainfo" ] || fail "metainfo was installed without the Qt program"
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed in the installed tree" >&2
    exit 1
fi
echo "installed tree in order: ${programs[*]}"
