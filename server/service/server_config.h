#pragma once

#include <QHostAddress>
#include <QString>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tessel::server {

// What a configuration file says: `key = value` lines, blank lines and `#`
// comments. A key that is not given leaves its default (or the command line's
// choice) alone.
struct ServerConfig {
    std::optional<quint16> port;
    std::vector<QHostAddress> binds;    // the key may repeat
    std::vector<std::string> rooms;     // standing rooms besides The Lobby
    std::optional<std::string> welcome; // empty for none
    std::optional<int> maxPerAddress;
    std::optional<int> messageSpacingMs;   // between two messages to one plain connection
    std::optional<QString> stateDirectory; // where rooms and bans are kept
    std::optional<quint16> tlsPort;        // 0: no TLS port
    std::optional<QString> tlsCertificate; // PEM files; without them a certificate of its own
    std::optional<QString> tlsKey;
    std::optional<bool> requireTls; // the plain port closed
    std::optional<QString> name;    // announced on the local network under
    std::optional<bool> announce;   // on the local network, through Avahi
};

// Why name cannot be announced as a DNS-SD instance name ("name needs ..."), or nothing.
std::optional<QString> announcedNameProblem(const QString& name);

// The configuration text says, or what is wrong with it: "FILE:LINE: what".
std::variant<ServerConfig, QString> parseServerConfig(const QByteArray& text,
                                                      const QString& fileName);

// The same for a file; a file that cannot be read is an error too.
std::variant<ServerConfig, QString> readServerConfig(const QString& path);

} // namespace tessel::server
