#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing), then
# configures and builds everything in build/. A second run only rebuilds what changed.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"

packages=(
    cmake ninja-build g++ pkg-config scdoc
    qt6-base-dev qt6-multimedia-dev qt6-websockets-dev libgl-dev libicu-dev libssl-dev
    fonts-dejavu-core fonts-liberation fonts-comic-neue xvfb xauth desktop-file-utils ccache
)

"$root/scripts/install-packages.sh" "${packages[@]}"

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --parallel "$(nproc)"
