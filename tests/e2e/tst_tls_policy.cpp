// Both encrypted ports of a real server, the chat's TLS port and the web door
// answering HTTPS, hold one policy: TLS 1.2 with forward-secret AEAD suites in
// the server's order, TLS 1.3, and no TLS 1.2 session tickets. The web door's
// TLS is Qt's, which closes without answering a client's close_notify and
// sends TLS 1.3 tickets (each connection has a session cache of its own, so
// they resume nothing); the chat's TLS port does neither.

#include "tests/support/daemon.h"

#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTest>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kWait = 10000;

QList<QSslCipher> ciphersNamed(const QStringList& names) {
    QList<QSslCipher> ciphers;
    for (const QString& name : names) {
        if (const QSslCipher cipher(name); !cipher.isNull()) {
            ciphers << cipher;
        }
    }
    return ciphers;
}

// A TLS client on a port of the daemon; what it agreed on, or "" when it could not.
struct Handshake {
    bool encrypted = false;
    QString cipher;
    QSsl::SslProtocol protocol = QSsl::UnknownProtocol;
};

Handshake handshake(quint16 port, QSsl::SslProtocol protocol, const QStringList& ciphers) {
    QSslSocket socket;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setProtocol(protocol);
    if (!ciphers.isEmpty()) {
        configuration.setCiphers(ciphersNamed(ciphers));
    }
    socket.setSslConfiguration(configuration);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    Handshake made;
    made.encrypted = socket.waitForEncrypted(kWait);
    if (made.encrypted) {
        made.cipher = socket.sessionCipher().name();
        made.protocol = socket.sessionProtocol();
    }
    return made;
}

// What a bare OpenSSL client, which asks for session tickets, finds on a
// blocking socket: whether a ticket came (a TLS 1.3 server sends them after
// the handshake), and whether the server answered its close_notify.
struct Ending {
    bool connected = false;
    bool ticket = false;
    bool closeNotifyAnswered = false;
};

void setReadWait(int descriptor, int milliseconds) {
    timeval wait{milliseconds / 1000, (milliseconds % 1000) * 1000};
    ::setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
}

Ending endConnection(quint16 port, int version) {
    const int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Ending ending;
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(descriptor);
        return ending;
    }
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(context, version);
    SSL_CTX_set_max_proto_version(context, version);
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_CLIENT);
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, descriptor);
    setReadWait(descriptor, 5000);
    ending.connected = SSL_connect(ssl) == 1;
    if (ending.connected) {
        char buffer[256];
        setReadWait(descriptor, 300);
        SSL_read(ssl, buffer, sizeof buffer);
        ending.ticket = SSL_SESSION_has_ticket(SSL_get_session(ssl)) == 1;
        setReadWait(descriptor, 2000);
        SSL_shutdown(ssl); // the client's close_notify
        int read = 0;
        while ((read = SSL_read(ssl, buffer, sizeof buffer)) > 0) {
        }
        ending.closeNotifyAnswered = SSL_get_error(ssl, read) == SSL_ERROR_ZERO_RETURN;
    }
    SSL_free(ssl);
    SSL_CTX_free(context);
    ::close(descriptor);
    ERR_clear_error();
    return ending;
}

} // namespace

class TlsPolicyTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void bothPortsHoldOnePolicy_data();
    void bothPortsHoldOnePolicy();

private:
    std::unique_ptr<Daemon> server_;
};

void TlsPolicyTest::initTestCase() {
    server_ = std::make_unique<Daemon>();
    QVERIFY(server_->tls != 0 && server_->web != 0);
}

void TlsPolicyTest::bothPortsHoldOnePolicy_data() {
    QTest::addColumn<bool>("web");
    QTest::addColumn<bool>("closeNotifyAnswered");
    QTest::addColumn<bool>("tls13Tickets");
    QTest::newRow("the chat's TLS port") << false << true << false;
    QTest::newRow("the web door") << true << false << true;
}

void TlsPolicyTest::bothPortsHoldOnePolicy() {
    QFETCH(bool, web);
    QFETCH(bool, closeNotifyAnswered);
    QFETCH(bool, tls13Tickets);
    const quint16 port = web ? server_->web : server_->tls;
    // A CBC suite is not taken, whatever the client offers.
    QVERIFY(!handshake(
                 port, QSsl::TlsV1_2,
                 {"ECDHE-ECDSA-AES128-SHA256", "ECDHE-ECDSA-AES128-SHA", "ECDHE-RSA-AES128-SHA256"})
                 .encrypted);
    // Offered ChaCha20 first, the server picks its own first choice.
    const Handshake ordered =
        handshake(port, QSsl::TlsV1_2,
                  {"ECDHE-ECDSA-CHACHA20-POLY1305", "ECDHE-RSA-CHACHA20-POLY1305",
                   "ECDHE-ECDSA-AES128-GCM-SHA256", "ECDHE-RSA-AES128-GCM-SHA256"});
    QVERIFY(ordered.encrypted);
    QVERIFY2(ordered.cipher.contains("AES128-GCM"), qPrintable(ordered.cipher));
    const Handshake newest = handshake(port, QSsl::TlsV1_3, {});
    QVERIFY(newest.encrypted);
    QCOMPARE(newest.protocol, QSsl::TlsV1_3);
    for (const int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
        const Ending ending = endConnection(port, version);
        QVERIFY(ending.connected);
        QCOMPARE(ending.ticket, version == TLS1_3_VERSION && tls13Tickets);
        QCOMPARE(ending.closeNotifyAnswered, closeNotifyAnswered);
    }
}

QTEST_GUILESS_MAIN(TlsPolicyTest)
#include "tst_tls_policy.moc"
