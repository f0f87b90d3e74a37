#pragma once

#include <QByteArray>
#include <QString>

// How a chat server is announced on the local network and found there
// (DNS-SD): its service type and the keys of its TXT entries, for the server
// that announces and the client that browses alike.
namespace tessel::platform::chat_service {

inline const QString kType = QStringLiteral("_tessel._tcp");

inline constexpr char kVersionKey[] = "version"; // the server's version
inline constexpr char kUsersKey[] = "users";     // how many are signed on
inline constexpr char kTlsKey[] = "tls";         // the TLS port, when there is one
inline constexpr char kWebKey[] = "web";         // the web door's port, when there is one
inline constexpr char kPlainKey[] = "plain";     // "no" when the plain port is closed
inline constexpr char kNo[] = "no";

// "users=3"
inline QByteArray txtEntry(const char* key, const QByteArray& value) {
    return QByteArray(key) + '=' + value;
}

} // namespace tessel::platform::chat_service
