#!/usr/bin/env bash
# Sets up, builds and starts a chat on this machine.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"

server="$root/build/server/tesselserver"
if [ ! -x "$server" ]; then
    echo "error: the chat server is not part of this build yet; nothing to start." >&2
    exit 1
fi
exec "$server" --headless
