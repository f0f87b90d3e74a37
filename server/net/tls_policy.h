#pragma once

#include "server/net/tls_identity.h"

#include <QSslConfiguration>
#include <QStringList>

struct ssl_ctx_st;

namespace tessel::server {

// The one TLS policy of every encrypted port (the chat's and the web door's):
// TLS 1.2 or later; in TLS 1.2 only forward-secret AEAD suites, in the
// server's order (TLS 1.3's are all AEAD, and taken as OpenSSL offers them);
// no session tickets and no session cache, as our clients connect once and
// stay; no renegotiation; no client certificates.

// The TLS 1.2 suites offered, most preferred first, by their OpenSSL names.
const QStringList& tls12Suites();

// Sets the policy on an OpenSSL context; false when OpenSSL refused part of it.
bool applyTlsPolicy(ssl_ctx_st* context);

// The policy, with identity, for a Qt socket that answers as a server.
QSslConfiguration tlsServerConfiguration(const TlsIdentity& identity);

} // namespace tessel::server
