#!/usr/bin/env bash
# Installs what building and testing need on Debian 12. Safe to run again.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config libudev-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev qt6-qpa-plugins libx11-dev fonts-dejavu-core
    poppler-utils desktop-file-utils libxml2-utils
    xvfb openbox xdotool xclip x11-utils imagemagick libxdamage-dev libxtst-dev
    ser2net
    qt6-tools-dev qt6-l10n-tools scdoc groff-base man-db bsdextrautils
    dpkg-dev fakeroot lintian appstream bash-completion strace
)

if [ "${WEXLEY_SKIP_APT:-0}" = 1 ]; then
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" != 0 ]; then
    sudo_cmd=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update
    "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
