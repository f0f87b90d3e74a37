/*
 * Keeps one certificate fingerprint per host in the settings and compares each encrypted
 * connection's certificate with it. The first one seen is pinned, and a judge is asked only when
 * it differs.
 */
#include "client/session/identity_pins.h"

#include "client/session/chat_connection.h"
#include "client/session/client_settings.h"
#include "platform/tls_fingerprint.h"

namespace tessel::client {

namespace {

// One key per host however it was written: "Example.org" is "example.org", "[::1]" is "::1".
QString keyOf(const QString& host) {
    // A port written into host stays part of the key, so "example.org:6000" is pinned apart from
    // "example.org".
    QString name = host.trimmed().toLower();
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']'))) {
        name = name.mid(1, name.size() - 2);
    }
    return kIdentityKeyPrefix + name;
}

} // namespace

IdentityCheck checkIdentity(const QString& host, const QString& offered) {
    const QString pinned = readSetting(keyOf(host));
    // An empty stored value counts as none, so the offered fingerprint is pinned and accepted.
    if (pinned.isEmpty()) {
        pinIdentity(host, offered);
        return {IdentityCheck::Verdict::FirstUse, host, {}, offered};
    }
    return {pinned == offered ? IdentityCheck::Verdict::Known : IdentityCheck::Verdict::Changed,
            host, pinned, offered};
}

bool hasPinnedIdentity(const QString& host) {
    return !readSetting(keyOf(host)).isEmpty();
}

void pinIdentity(const QString& host, const QString& fingerprint) {
    writeSetting(keyOf(host), fingerprint);
}

bool connectionTrusted(const ChatConnection& connection, const IdentityJudge& judge) {
    if (!connection.isEncrypted()) {
        return true;
    }
    const IdentityCheck check = checkIdentity(
        connection.wayIn().host, platform::fingerprintOf(connection.peerCertificate()));
    if (check.verdict != IdentityCheck::Verdict::Changed) {
        return true;
    }
    // The judge's yes replaces the pin, so the next connection with this certificate is Known.
    if (judge && judge(check)) {
        pinIdentity(check.host, check.offered);
        return true;
    }
    return false;
}

} // namespace tessel::client
