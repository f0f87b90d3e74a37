#pragma once

#include <QSslCertificate>
#include <QString>

namespace tessel::platform {

// How people compare server identities: the SHA-256 digest of the certificate,
// "SHA256:3F:A2:...", the same on the server's log and in the client's box.
QString fingerprintOf(const QSslCertificate& certificate);

} // namespace tessel::platform
