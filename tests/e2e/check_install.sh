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
            share/applications/org.tesselchat.TesselChat.desktop \
            share/applications/org.tesselchat.TesselServer.desktop \
            share/metainfo/org.tesselchat.TesselChat.metainfo.xml \
            share/man/man8/tesselserverd.8.gz share/man/man8/tesselctl.8.gz \
            share/man/man1/tesselserver.1.gz share/man/man1/tesselchat.1.gz \
            share/doc/tesselchat/copyright share/doc/tesselchat/changelog.gz \
            share/doc/tesselserver/copyright share/doc/tesselserver/changelog.gz \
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

# Every program names itself and the build's version, without a display.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
for program in tesselchat tesselserver tesselserverd tesselctl; do
    said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/bin/$program" --version 2>/dev/null) ||
        fail "$program --version failed"
    [ "$said" = "$program $version" ] || fail "$program --version says \"$said\", not \"$program $version\""
done
echo "versions: $version"

# tesselctl reaches a socket and nothing more: it loads no ICU, OpenSSL or D-Bus.
if ldd "$root/bin/tesselctl" | grep -E 'libicu|libssl|libcrypto|libdbus|libQt'; then
    fail "tesselctl loads more than the C++ library"
fi

# The manual pages read as manual pages.
for page in man8/tesselserverd.8 man8/tesselctl.8 man1/tesselserver.1 man1/tesselchat.1; do
    name=$(basename "$page" | cut -d. -f1)
    zcat "$root/share/man/$page.gz" | grep -q "^\.TH \"$name\"" || fail "$page.gz is no manual page of $name"
done
if command -v man >/dev/null 2>&1; then
    MANPATH="$root/share/man" man -P cat tesselctl 2>/dev/null | grep -q 'Exit status\|EXIT STATUS' ||
        fail "man tesselctl does not show the page"
fi
echo "manual pages: ok"

metainfo="$root/share/metainfo/org.tesselchat.TesselChat.metainfo.xml"
grep -q '<launchable type="desktop-id">org.tesselchat.TesselChat.desktop</launchable>' "$metainfo" ||
    fail "the metainfo file does not launch the client's .desktop file"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo file does not name release $version"
if command -v appstreamcli >/dev/null 2>&1; then
    appstreamcli validate --no-net "$metainfo" >"$work/appstream.txt" 2>&1 ||
        fail "the metainfo file is not valid: $(cat "$work/appstream.txt")"
    echo "metainfo: valid"
else
    echo "skipped: appstreamcli is not installed (Debian package appstream)"
fi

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
    grep -q 'applications/org.tesselchat.TesselChat.desktop$' "$work/client.txt" || fail "the client package lacks its .desktop file"
    grep -q 'metainfo/org.tesselchat.TesselChat.metainfo.xml$' "$work/client.txt" || fail "the client package lacks its metainfo file"
    for page in man1/tesselchat.1.gz man1/tesselserver.1.gz; do
        grep -q "share/man/$page\$" "$work/client.txt" || fail "the client package lacks $page"
    done
    for page in man8/tesselserverd.8.gz man8/tesselctl.8.gz; do
        grep -q "share/man/$page\$" "$work/server.txt" || fail "the server package lacks $page"
    done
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
    if command -v lintian >/dev/null 2>&1; then
        # Errors and warnings fail; notes for information do not.
        lintian --tag-display-limit 0 "$client" "$server" >"$work/lintian.txt" 2>&1 || true
        grep -E '^[EW]: ' "$work/lintian.txt" && fail "lintian finds faults in the packages"
        echo "lintian: no errors or warnings"
    else
        echo "skipped: lintian is not installed (Debian package lintian)"
    fi
else
    echo "skipped: cpack or dpkg-deb is not installed"
fi
