#!/usr/bin/env bash
# Sets up, builds and starts a chat on this machine: the chat server, headless
# on port 6387, and a chat client that signs on to it (host 127.0.0.1).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"

server="$root/build/server/tesselserver"
client="$root/build/client/tesselchat"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display here, so only the chat server starts (Ctrl+C stops it)."
    echo "Run $client on a machine with a display and sign on to this machine's address."
    exec "$server" --headless
fi

"$server" --headless &
server_pid=$!
trap 'kill -TERM "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null || true' EXIT
sleep 1
if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "error: the chat server did not start (is port 6387 taken?)" >&2
    exit 1
fi
echo "Chat server running. Sign on with host 127.0.0.1; start more clients with $client"
"$client"
