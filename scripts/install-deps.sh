#!/usr/bin/env bash
# Installs everything a fresh Debian 12 machine needs to build, test and run Varn Amp. Where every
# package is already installed it changes nothing and asks no package server.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache git python3
    juce-modules-source nlohmann-json3-dev
    libgtest-dev googletest libbenchmark-dev
    libasound2-dev libjack-jackd2-dev libcurl4-openssl-dev
    libfreetype-dev libfontconfig1-dev libx11-dev libxcomposite-dev libxcursor-dev
    libxext-dev libxinerama-dev libxrandr-dev libxrender-dev libxtst-dev libgl-dev
    libflac-dev libogg-dev libvorbis-dev libpng-dev libjpeg-dev zlib1g-dev
    fonts-dejavu-core xvfb xauth
    # Typefaces JUCE can draw (scalable .ttf/.otf, outlines) holding what DejaVu lacks: Japanese, emoji.
    fonts-ipafont-gothic fonts-symbola
)

installed="$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
    awk '/ install ok installed$/ { print $1 }' || true)"
missing=()
for package in "${packages[@]}"; do
    if ! grep -qx "$package" <<<"$installed"; then missing+=("$package"); fi
done
if [ "${#missing[@]}" -eq 0 ]; then
    echo "All ${#packages[@]} packages the build needs are installed."
    exit 0
fi
echo "Installing: ${missing[*]}"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
