/*
 * Opens and holds the server's listening sockets and forwards every accepted connection through
 * one connectionArrived signal. There are three kinds: a main plain ConnectionServer with extra
 * ones for further addresses, a list of TLS servers that share one TLS context, and the web door.
 * openPlain and openTls bind the first address on the requested port and every later address on
 * the port the first one actually got, so a port of 0 is resolved only once. A server whose accept
 * fails pauses and resumes after kAcceptPause. close tears down every kind and clears the
 * fingerprint.
 */
#include "server/net/doors.h"

#include "platform/tls_fingerprint.h"

#include <QTimer>

namespace tessel::server {

namespace {

// An empty list becomes a single QHostAddress::Any, which is how "no addresses" comes to mean
// every address; a non-empty list is returned unchanged.
std::vector<QHostAddress> orEveryAddress(const std::vector<QHostAddress>& addresses) {
    return addresses.empty() ? std::vector<QHostAddress>{QHostAddress(QHostAddress::Any)}
                             : addresses;
}

} // namespace

Doors::Doors(QObject* parent) : QObject(parent) {
    connect(&plain_, &ConnectionServer::connectionArrived, this, &Doors::connectionArrived);
    // Only the main plain server is wired here; extra and TLS servers are wired in listenOn, once
    // they are listening.
    connect(&plain_, &QTcpServer::acceptError, this, [this] { acceptFailed(plain_); });
    connect(&web_, &WebDoors::connectionArrived, this, &Doors::connectionArrived);
}

bool Doors::openPlain(const std::vector<QHostAddress>& addresses, quint16 port) {
    const std::vector<QHostAddress> where = orEveryAddress(addresses);
    plain_.setListenBacklogSize(kBacklog);
    // This error is not prefixed with the address, unlike the one listenOn writes for later
    // addresses.
    if (!plain_.listen(where[0], port)) {
        errorString_ = plain_.errorString();
        return false;
    }
    for (std::size_t i = 1; i < where.size(); ++i) {
        auto extra = std::make_unique<ConnectionServer>();
        // Each later address reuses the port the first one bound: with addresses A and B and port
        // 0, if A gets 41234 then B is bound on 41234 too.
        if (!listenOn(*extra, where[i], plain_.serverPort())) {
            // On failure no plain listener is left open; listenOn has already written the reason.
            plain_.close();
            extraPlain_.clear();
            return false;
        }
        extraPlain_.push_back(std::move(extra));
    }
    errorString_.clear();
    return true;
}

bool Doors::openTls(const std::vector<QHostAddress>& addresses, quint16 port,
                    const TlsIdentity& identity) {
    // make yields either the context or an error text, and every TLS server below shares that one
    // context.
    auto context = TlsContext::make(identity);
    if (const auto* error = std::get_if<QString>(&context)) {
        errorString_ = *error;
        return false;
    }
    for (const auto& address : orEveryAddress(addresses)) {
        auto server =
            std::make_unique<ConnectionServer>(std::get<std::shared_ptr<TlsContext>>(context));
        // The first server takes the requested port, and later ones take tlsPort(), the port the
        // first one actually bound.
        if (!listenOn(*server, address, tls_.empty() ? port : tlsPort())) {
            tls_.clear();
            return false;
        }
        tls_.push_back(std::move(server));
    }
    // The fingerprint is set only once every address listens.
    tlsFingerprint_ = platform::fingerprintOf(identity.certificate);
    return true;
}

bool Doors::openWeb(const std::vector<QHostAddress>& addresses, quint16 port,
                    const TlsIdentity* identity) {
    // Success leaves errorString_ as it was; only a failure replaces it.
    if (!web_.open(addresses, port, identity)) {
        errorString_ = web_.errorString();
        return false;
    }
    return true;
}

void Doors::close() {
    plain_.close();
    extraPlain_.clear();
    tls_.clear();
    web_.close();
    // After this, tlsFingerprint() returns an empty string again.
    tlsFingerprint_.clear();
}

quint16 Doors::tlsPort() const {
    return tls_.empty() ? 0 : tls_.front()->serverPort();
}

bool Doors::listenOn(ConnectionServer& server, const QHostAddress& address, quint16 port) {
    server.setListenBacklogSize(kBacklog);
    if (!server.listen(address, port)) {
        errorString_ = address.toString() + QStringLiteral(": ") + server.errorString();
        return false;
    }
    connect(&server, &ConnectionServer::connectionArrived, this, &Doors::connectionArrived);
    // The lambda holds a reference to server, which lives in extraPlain_ or tls_. Qt removes the
    // connection when that server is destroyed.
    connect(&server, &QTcpServer::acceptError, this, [this, &server] { acceptFailed(server); });
    return true;
}

void Doors::acceptFailed(QTcpServer& server) {
    // Qt stops accepting when accepting fails for want of descriptors; waiting on
    // a listening socket that stays readable would only spin.
    server.pauseAccepting();
    // The timer's context is the server, so if the server is destroyed before the pause ends,
    // resumeAccepting is never called.
    QTimer::singleShot(kAcceptPause, &server, [&server] { server.resumeAccepting(); });
}

} // namespace tessel::server
