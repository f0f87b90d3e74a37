#!/usr/bin/env bash
# Installs the build into a temporary folder and checks what lands there, then
# builds the Debian packages and checks their contents and dependencies. A check
# whose tool is missing is skipped with a word why.
set -euo pipefail

build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
root="$work/root/usr"
for file in bin/tesselchat bin/tesselserver bin/tesselserverd bin/tesselctl \
            share/applications/tesselchat.desktop share/applications/tesselserver.desktop \
            share/icons/hicolor/32x32/apps/tesselchat.png share/icons/hicolor/256x256/apps/tesselchat.png \
            share/icons/hicolor/32x32/apps/tesselserver.png share/icons/hicolor/256x256/apps/tesselserver.png \
            share/doc/tesselchat/help.html lib/systemd/system/tesselserver.service \
            share/tesselchat/themes/midnight.thm share/tesselchat/themes/midnight_bg.bmp; do
    [ -e "$root/$file" ] || fail "$file was not installed"
done
[ -x "$root/bin/tesselserver" ] || fail "tesselserver is not executable"
grep -q '^ExecStart=/usr/bin/tesselserverd --config /etc/tesselserver/tesselserver.conf$' \
    "$root/lib/systemd/system/tesselserver.service" ||
    fail "the service does not run the daemon"
grep -q '^DynamicUser=yes$' "$root/lib/systemd/system/tesselserver.service" ||
    fail "the service does not run as an unprivileged user"
grep -q '^Type=notify$' "$root/lib/systemd/system/tesselserver.service" ||
    fail "the service does not wait for the server to listen"
conf="$work/root/etc/tesselserver/tesselserver.conf"
[ -e "$conf" ] || fail "the configuration file was not installed in /etc/tesselserver"
# The file as installed is one the daemon starts with.
"$build/server/tesselserverd" --config "$conf" --port 0 --bind 127.0.0.1 \
    --state-directory "$work/state" --control-socket "$work/control" </dev/null >"$work/daemon.txt" 2>&1 &
daemon=$!
for _ in $(seq 50); do grep -q 'listening on' "$work/daemon.txt" && break; sleep 0.1; done
kill -TERM "$daemon"; wait "$daemon" || true
grep -q 'listening on 127.0.0.1:' "$work/daemon.txt" || fail "the daemon does not start with the installed file: $(cat "$work/daemon.txt")"
echo "installed files: ok"

if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$root"/share/applications/*.desktop || fail "a .desktop file is not valid"
    echo "desktop files: valid"
else
    echo "skipped: desktop-file-validate is not installed (Debian package desktop-file-utils)"
fi

if command -v systemd-analyze >/dev/null 2>&1; then
    unit="$root/lib/systemd/system/tesselserver.service"
    systemd-analyze security --offline=true "$unit" >"$work/security.txt" 2>&1 ||
        fail "systemd-analyze cannot rate the unit: $(cat "$work/security.txt")"
    exposure=$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p' "$work/security.txt")
    [ -n "$exposure" ] || fail "systemd-analyze gave no exposure level: $(cat "$work/security.txt")"
    awk -v e="$exposure" 'BEGIN { exit !(e <= 2.0) }' ||
        fail "the unit's exposure is $exposure, above 2.0: $(grep '✗' "$work/security.txt")"
    echo "unit exposure: $exposure"
else
    echo "skipped: systemd-analyze is not installed (Debian package systemd)"
fi

if command -v cpack >/dev/null 2>&1 && command -v dpkg-deb >/dev/null 2>&1; then
    (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/packages" >/dev/null)
    client=$(ls "$work"/packages/tesselchat_*.deb)
    server=$(ls "$work"/packages/tesselserver_*.deb)
    dpkg-deb -c "$client" >"$work/client.txt"
    dpkg-deb -c "$server" >"$work/server.txt"
    grep -q '\./usr/bin/tesselchat$' "$work/client.txt" || fail "the client package lacks the client"
    grep -q 'applications/tesselchat.desktop$' "$work/client.txt" || fail "the client package lacks its .desktop file"
    grep -q '/usr/bin/tesselserverd$' "$work/client.txt" && fail "the client package holds the daemon"
    grep -q '\./usr/bin/tesselserverd$' "$work/server.txt" || fail "the server package lacks the daemon"
    grep -q '\./usr/bin/tesselctl$' "$work/server.txt" || fail "the server package lacks tesselctl"
    grep -q '/usr/bin/tesselserver$' "$work/server.txt" && fail "the server package holds the window"
    grep -q 'lib/systemd/system/tesselserver.service$' "$work/server.txt" || fail "the server package lacks its unit"
    grep -q '\./etc/tesselserver/tesselserver.conf$' "$work/server.txt" || fail "the server package lacks its configuration file"
    dpkg-deb -I "$server" conffiles | grep -qx '/etc/tesselserver/tesselserver.conf' ||
        fail "the configuration file is no conffile"
    dpkg-deb -f "$client" Depends | grep -q 'libqt6widgets6' || fail "the client package does not depend on Qt Widgets"
    depends=$(dpkg-deb -f "$server" Depends)
    echo "$depends" | grep -q 'libqt6network6' || fail "the server package does not depend on Qt Network"
    echo "$depends" | grep -qE 'widgets|gui|multimedia|libgl' && fail "the server package needs desktop libraries: $depends"
    echo "packages: $(basename "$client"), $(basename "$server")"
else
    echo "skipped: cpack or dpkg-deb is not installed"
fi
