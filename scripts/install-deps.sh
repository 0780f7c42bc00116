#!/usr/bin/env bash
# Installs what the build and tests need on Debian 12 (run as root).
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache git patch
    juce-modules-source
    libcurl4-openssl-dev libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    libasound2-dev libjack-jackd2-dev jackd2
    libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libgl-dev
    libgtest-dev libbenchmark-dev libfftw3-dev
    # the vector layers sk_simd_benchmark compares with ours
    libxsimd-dev libhwy-dev
    fonts-paratype fonts-font-awesome
    xvfb xauth python3
    # peers for tools/vst3_benchmark --peer (LV2 plug-ins)
    guitarix-lv2 dragonfly-reverb-lv2 calf-plugins zam-plugins lsp-plugins-lv2 x42-plugins
)

missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -q "${missing[@]}"
fi
