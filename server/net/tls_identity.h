#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <variant>

namespace tessel::server {

// What the server proves itself with on its TLS port.
struct TlsIdentity {
    QSslCertificate certificate;
    QSslKey key;
};

// The certificate and private key from PEM files; what is wrong, in words, when
// either cannot be read, is not what it should be, or the two do not belong together.
std::variant<TlsIdentity, QString> readTlsIdentity(const QString& certificatePath,
                                                   const QString& keyPath);

// The identity kept in folder (tls-certificate.pem, tls-key.pem): made on first
// use, a self-signed ECDSA P-256 certificate for hostName, and read from there
// after, so users who pinned it keep trusting it.
std::variant<TlsIdentity, QString> keptTlsIdentity(const QString& folder, const QString& hostName);

} // namespace tessel::server
