#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12. Idempotent.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config git
    juce-modules-source libcurl4-openssl-dev libkissfft-dev libmpg123-dev
    libsoxr-dev
    libgtest-dev libbenchmark-dev
    python3 python3-numpy python3-onnx python3-mido
    xvfb xauth x11-utils sox libsox-fmt-all ffmpeg fonts-roboto-unhinted
    fonts-droid-fallback
    clang libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm may come with a Node.js installed from elsewhere; Debian's own otherwise.
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ "${#missing[@]}" -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
