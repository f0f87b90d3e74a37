/*
 * Formats the certificate's SHA-256 digest as 32 upper-case hex pairs joined by colons, after
 * "SHA256:".
 */
#include "platform/tls_fingerprint.h"

#include <QCryptographicHash>

namespace tessel::platform {

QString fingerprintOf(const QSslCertificate& certificate) {
    return QStringLiteral("SHA256:") +
           QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

} // namespace tessel::platform
