#pragma once

#include <QString>
#include <functional>

namespace tessel::client {

// A server's TLS identity as this client knows it: the certificate fingerprint
// seen on the first encrypted connection to a host is kept in the settings file,
// and a later connection is trusted only with the same one (trust on first use).
struct IdentityCheck {
    enum class Verdict { FirstUse, Known, Changed };
    Verdict verdict = Verdict::FirstUse;
    QString host;
    QString pinned;  // what was kept before; "" on first use
    QString offered; // what the server shows now
};

// Compares offered with what was kept for host; on first use it is kept now.
IdentityCheck checkIdentity(const QString& host, const QString& offered);

// Whether an identity is kept for host: it has been reached encrypted before.
bool hasPinnedIdentity(const QString& host);

// Keeps fingerprint as host's identity, over what was there.
void pinIdentity(const QString& host, const QString& fingerprint);

class ChatConnection;

// Decides about a changed identity: true to trust (and keep) the new one.
using IdentityJudge = std::function<bool(const IdentityCheck&)>;

// Decides whether to sign on in plain text to host, whose identity is kept but
// whose encrypted port did not answer: true to go on without encryption.
using PlainJudge = std::function<bool(const QString& host)>;

// Whether to go on with a connection that has just come up: a plain one, a
// known identity, a first one (kept now), or a changed one the judge trusts
// (kept then). Without a judge a changed identity is not trusted.
bool connectionTrusted(const ChatConnection& connection, const IdentityJudge& judge);

} // namespace tessel::client
