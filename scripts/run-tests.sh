#!/usr/bin/env bash
# Sets up, builds and runs every test; exits non-zero when any test fails.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# What the packaging test checks the packages and the software centre data with,
# the Avahi daemon the announcing test finds a server through, and the browser
# the chat page is tried in.
"$root/scripts/install-packages.sh" lintian appstream avahi-daemon dbus-daemon \
    chromium chromium-driver python3-selenium
"$root/scripts/setup.sh"
ctest --test-dir "$root/build" --output-on-failure --parallel "$(nproc)"
