#!/bin/sh
# Writes (or brings up to date) translations/tesselchat_LANGUAGE.ts with every
# text of the chat client, for a translator to fill in with Qt Linguist.
# Usage: scripts/update-translation.sh de
set -eu
language=${1:?usage: $0 LANGUAGE (for example de or pt_BR)}
root=$(cd "$(dirname "$0")/.." && pwd)
lupdate=$(command -v lupdate || echo /usr/lib/qt6/bin/lupdate)
if [ ! -x "$lupdate" ]; then
    echo "lupdate is missing: apt-get install qt6-l10n-tools" >&2
    exit 1
fi
mkdir -p "$root/translations"
cd "$root"
"$lupdate" -I "$root" client platform -ts "translations/tesselchat_$language.ts"
