#!/usr/bin/env bash
# Fails when one of the given programs loads a desktop library: Qt Widgets, Gui,
# Multimedia, or OpenGL. Qt D-Bus is no desktop library: the daemon announces
# itself through Avahi with it.
set -euo pipefail
for program in "$@"; do
    desktop=$(ldd "$program" | grep -E 'libQt6(Widgets|Gui|Multimedia|OpenGL)|libGL|libX11' || true)
    if [ -n "$desktop" ]; then
        echo "FAIL: $(basename "$program") loads desktop libraries:" >&2
        echo "$desktop" >&2
        exit 1
    fi
    echo "$(basename "$program"): $(ldd "$program" | grep -o 'libQt6[A-Za-z]*' | sort -u | tr '\n' ' ')"
done
