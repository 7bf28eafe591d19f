#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests, the benchmarks, the fuzz targets and the
# standalone program need (ALSA and JACK for audio and MIDI, X11 and fonts for its window, xvfb to start
# it without a screen, npm and fontTools for the interface fonts; a JACK server, a window manager and the
# X test extension for the display tests; twm ends at once without the core fonts its default set-up
# names, hence xfonts-base and xfonts-75dpi).
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache python3 openssl
    juce-modules-source
    libflac-dev libvorbis-dev libogg-dev flac
    libasound2-dev libjack-jackd2-dev
    libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev
    libxcomposite-dev libgl-dev libcurl4-gnutls-dev
    fonts-dejavu-core xvfb xauth x11-utils imagemagick xdotool twm xfonts-base xfonts-75dpi jackd2 libxtst-dev
    libeigen3-dev nlohmann-json3-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev llvm lld
    timgm6mb-soundfont fluid-soundfont-gm
    python3-fonttools
)
# The interface fonts are installed with npm when the build is configured. A Node.js installed from
# elsewhere brings its own npm and conflicts with Debian's package: only add it when none is there.
if ! command -v npm >/dev/null; then
    packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "All build packages are installed."
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
