/*
 * Turns the one TLS policy into two forms: settings on a raw OpenSSL context, and a
 * QSslConfiguration for Qt sockets acting as servers. Both take their TLS 1.2 suites from the same
 * static list, so the two forms offer the same suites in the same order.
 */
#include "server/net/tls_policy.h"

#include <QSslCipher>
#include <openssl/ssl.h>

namespace tessel::server {

const QStringList& tls12Suites() {
    // Built once, on the first call, and returned by reference; its order is the server's order of
    // preference.
    static const QStringList suites{
        QStringLiteral("ECDHE-ECDSA-AES128-GCM-SHA256"),
        QStringLiteral("ECDHE-RSA-AES128-GCM-SHA256"),
        QStringLiteral("ECDHE-ECDSA-AES256-GCM-SHA384"),
        QStringLiteral("ECDHE-RSA-AES256-GCM-SHA384"),
        QStringLiteral("ECDHE-ECDSA-CHACHA20-POLY1305"),
        QStringLiteral("ECDHE-RSA-CHACHA20-POLY1305"),
    };
    return suites;
}

bool applyTlsPolicy(SSL_CTX* context) {
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    // Joined with colons, as OpenSSL's cipher list syntax wants; this list governs TLS 1.2 only,
    // so TLS 1.3 suites keep OpenSSL's own.
    const QByteArray suites = tls12Suites().join(QLatin1Char(':')).toLatin1();
    if (SSL_CTX_set_cipher_list(context, suites.constData()) != 1) {
        return false;
    }
    // With no cache and no tickets, every connection makes a full handshake.
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_num_tickets(context, 0);
    SSL_CTX_set_options(context, SSL_OP_NO_TICKET | SSL_OP_NO_RENEGOTIATION |
                                     SSL_OP_CIPHER_SERVER_PREFERENCE);
    SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
    return true;
}

QSslConfiguration tlsServerConfiguration(const TlsIdentity& identity) {
    QSslConfiguration configuration;
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    QList<QSslCipher> ciphers;
    for (const QString& name : tls12Suites()) {
        // A name Qt's backend does not know gives a null cipher and is skipped, so the order of
        // the rest is kept.
        if (const QSslCipher cipher(name, QSsl::TlsV1_2); !cipher.isNull()) {
            ciphers << cipher;
        }
    }
    // TLS 1.3 suites follow the TLS 1.2 ones, in the order Qt reports them.
    for (const QSslCipher& cipher : QSslConfiguration::supportedCiphers()) {
        if (cipher.protocol() == QSsl::TlsV1_3) {
            ciphers << cipher;
        }
    }
    configuration.setCiphers(ciphers);
    configuration.setCaCertificates({});
    configuration.setLocalCertificate(identity.certificate);
    configuration.setPrivateKey(identity.key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setSslOption(QSsl::SslOptionDisableSessionTickets, true);
    configuration.setSslOption(QSsl::SslOptionDisableSessionPersistence, true);
    configuration.setSslOption(QSsl::SslOptionDisableSessionSharing, true);
    // False keeps the server's order of preference, as applyTlsPolicy does.
    configuration.setSslOption(QSsl::SslOptionDisableServerCipherPreference, false);
    return configuration;
}

} // namespace tessel::server
