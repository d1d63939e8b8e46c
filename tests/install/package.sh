#!/usr/bin/env bash
# Makes the Debian package from a build and checks it as a user's machine gets it: its name,
# version and fields, what it holds and who owns it, and that each program runs from an
# unpacked copy with a bare environment and nothing of the build tree within reach.
# usage: package.sh BUILD_DIR VERSION   (CPACK: the cpack to make it with)
set -euo pipefail

build_dir=${1:?build directory}
version=${2:?version}
app_id=com.corvathterminal.WexleyTerm

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

if ! "${CPACK:-cpack}" -G DEB --config "$build_dir/CPackConfig.cmake" -B "$scratch/out" \
    >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log" >&2
    echo "FAIL: cpack could not make the package" >&2
    exit 1
fi
deb=$scratch/out/wexleyterm_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$deb" ]; then
    echo "FAIL: no $(basename "$deb"); cpack made: $(ls "$scratch/out")" >&2
    exit 1
fi

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = wexleyterm ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
# The libraries' packages come from dpkg-shlibdeps, with the versions the programs need.
depends=$(field Depends)
for needed in 'libc6 (>=' 'libqt6widgets6 (>=' 'libqt6printsupport6 (>=' 'libudev1 (>=' \
    'libstdc++6 (>=' qt6-qpa-plugins; do
    grep -qF "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
# Nothing of ours speaks Qt's network module: it is not loaded at start, nor installed for us.
grep -qF libqt6network6 <<<"$depends" && fail "Depends has libqt6network6: $depends"
grep -q ser2net <<<"$depends" && fail "ser2net is a dependency, not a suggestion: $depends"
[ "$(field Suggests)" = ser2net ] || fail "Suggests: $(field Suggests)"

# Everything belongs to root, as dpkg will install it.
owners=$(dpkg-deb -c "$deb" | awk '$2 != "root/root"')
[ -z "$owners" ] || fail "entries not owned by root: $owners"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
programs=(wexleyterm wexleyctl cardsim)
expected=(
    usr/share/applications/$app_id.desktop
    usr/share/metainfo/$app_id.metainfo.xml
    usr/share/icons/hicolor/scalable/apps/wexleyterm.svg
    usr/share/bash-completion/completions/wexleyctl
    usr/share/bash-completion/completions/cardsim
    usr/share/doc/wexleyterm/copyright
    usr/share/doc/wexleyterm/changelog.gz
)
for p in "${programs[@]}"; do
    expected+=("usr/bin/$p" "usr/share/man/man1/$p.1.gz")
done
for path in "${expected[@]}"; do
    [ -f "$root/$path" ] || fail "the package has no /$path"
done

for p in "${programs[@]}"; do
    exe=$root/usr/bin/$p
    [ -x "$exe" ] || continue
    if readelf -d "$exe" | grep -qE 'R(UN)?PATH'; then
        fail "usr/bin/$p keeps a run path: $(readelf -d "$exe" | grep -E 'R(UN)?PATH')"
    fi
    # A bare environment: the unpacked programs first on PATH, no library path, no display,
    # and a working folder outside the build.
    out=$(cd "$scratch" && env -i PATH="$root/usr/bin:/usr/bin:/bin" "$p" --version 2>&1) ||
        fail "$p --version from the unpacked package failed: $out"
    [ "$out" = "$p (WexleyTerm) $version" ] ||
        fail "$p --version from the unpacked package printed '$out'"
    if out=$(cd "$scratch" && env -i PATH="$root/usr/bin:/usr/bin:/bin" strace -f -e trace=file \
        "$p" --version 2>&1 >/dev/null) 2>/dev/null; then
        touched=$(grep -F "$build_dir" <<<"$out" || true)
        [ -z "$touched" ] || fail "$p --version looked into the build tree: $touched"
    fi
done

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed in $(basename "$deb")" >&2
    exit 1
fi
echo "$(basename "$deb") in order: ${#expected[@]} files; Depends: $depends"
