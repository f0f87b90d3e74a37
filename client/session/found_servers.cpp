/*
 * Turns one service announced on the local network into the entry the login window lists, or
 * nothing when its address or port is unusable. TXT entries supply the TLS port and the user
 * count, and each is dropped when it does not parse or is out of range.
 */
#include "client/session/found_servers.h"

#include "platform/chat_service.h"
#include "protocol/text_rules.h"

#include <QCoreApplication>
#include <QHostAddress>

namespace tessel::client {

namespace {

// The value of "key=value" among the TXT entries, or nothing.
std::optional<QByteArray> txtValue(const platform::FoundService& service, const QByteArray& key) {
    // The first entry starting with key and "=" wins, compared byte for byte; "tls=" alone gives
    // an empty value, not nothing.
    for (const QByteArray& entry : service.txt) {
        if (entry.startsWith(key + '=')) {
            return entry.mid(key.size() + 1);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<OfferedServer> offeredServer(const platform::FoundService& service,
                                           quint16 plainPort) {
    const QHostAddress address(service.address);
    if (address.isNull() || address.isLinkLocal() || service.port == 0) {
        return std::nullopt;
    }
    bool tlsOk = false;
    const uint tlsPort =
        txtValue(service, platform::chat_service::kTlsKey).value_or(QByteArray()).toUInt(&tlsOk);
    // A missing tls entry reads as an empty value that fails to parse, so the server counts as not
    // encrypted, as with "tls=0" or "tls=70000"; "tls=8443" gives port 8443.
    const bool encrypted = tlsOk && tlsPort >= 1 && tlsPort <= 65535;
    QString host = address.toString();
    // The host field names the chat port only where it is not the usual one; the
    // TLS port is found from the announcement, never typed.
    if (service.port != plainPort) {
        host = (address.protocol() == QAbstractSocket::IPv6Protocol ? "[" + host + "]" : host) +
               ":" + QString::number(service.port);
    }
    QStringList details{address.toString()};
    bool usersOk = false;
    const int users =
        txtValue(service, platform::chat_service::kUsersKey).value_or(QByteArray()).toInt(&usersOk);
    if (usersOk && users >= 0) {
        details << (users == 1
                        ? QCoreApplication::translate("FoundServers", "1 user")
                        : QCoreApplication::translate("FoundServers", "%1 users").arg(users));
    }
    details << (encrypted ? QCoreApplication::translate("FoundServers", "encrypted")
                          : QCoreApplication::translate("FoundServers", "not encrypted"));
    // Only the label uses the first 63 characters made visible; the name field keeps the announced
    // name whole.
    const QString name =
        QString::fromStdString(protocol::visibleText(service.name.left(63).toStdString()));
    return OfferedServer{
        service.name, name + QStringLiteral(": ") + details.join(QStringLiteral(", ")),
        host,         address.toString(),
        service.port, encrypted ? std::optional(quint16(tlsPort)) : std::nullopt};
}

} // namespace tessel::client
