#pragma once

#include "protocol/limits.h"
#include "server/core/chat_router.h"
#include "server/net/chat_listener.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tessel::server {

// Everything a headless server can be told, at its default: from the
// configuration file, the command line, or both (the command line wins).
struct Settings {
    quint16 port = protocol::kChatPort;
    std::vector<QHostAddress> binds; // none: every IPv4 and IPv6 address
    std::vector<std::string> rooms;  // standing rooms besides The Lobby
    std::string welcome;             // empty: none
    int maxPerAddress = ChatRouter::kDefaultMaxPerAddress;
    int messageSpacingMs = static_cast<int>(ChatListener::kDefaultMessageSpacing.count());
    QString stateDirectory;         // empty: the default folder
    QString controlSocket;          // empty: the default path
    std::optional<quint16> tlsPort; // nothing: the port after the plain one; 0: no TLS port
    QString tlsCertificate;         // both empty: a certificate of the server's own
    QString tlsKey;
    bool requireTls = false;        // the plain port closed
    std::optional<quint16> webPort; // nothing: the port after the TLS one; 0: no web door
    QStringList webHosts;           // names the web door answers to besides the machine's own
    QString name;                   // announced under; empty: the default name
    bool announce = true;           // on the local network
    int historyLines = static_cast<int>(RoomHistory::kDefaultLines); // per room; 0: none
    int historyHours = static_cast<int>(RoomHistory::kDefaultMaxAgeSeconds / 3600);
    bool historyKeep = false; // written to the state directory

    bool operator==(const Settings&) const = default;

    // Where to listen.
    std::vector<QHostAddress> addresses() const;
    // Whether a TLS port opens, and on which port (0: any free one).
    bool tls() const { return tlsPort.value_or(1) != 0; }
    quint16 tlsPortToOpen() const;
    // Whether the web door opens, and on which port (0: any free one).
    bool web() const { return webPort.value_or(1) != 0; }
    quint16 webPortToOpen() const;
    QString stateFolder() const;
    QString controlPath() const;
    QString announcedName() const;
};

// What applying a setting to a running server did, in words.
struct Applied {
    QStringList done;
    QStringList notDone; // and why; the operator is warned of these
};

// One setting: how the file and the command line name it, how it is read and
// checked, what --help and the commented configuration file say of it, and
// whether a reload applies it.
struct Setting {
    // Reads one value into settings; what is wrong with it, or "".
    using Read = QString (*)(const QString& value, Settings& settings);
    // The setting's values as the file writes them; empty when it has none.
    using Show = QStringList (*)(const Settings& settings);
    // Copies the setting from one set of settings to another.
    using Take = void (*)(Settings& to, const Settings& from);
    // Applies the setting to a running server.
    using Apply = Applied (*)(const Settings& settings, ChatListener& listener);

    const char* key;         // in the file; nullptr: the command line only
    const char* option;      // on the command line; nullptr: the file only
    const char* valueName;   // the command line's value; nullptr: a switch
    const char* switchValue; // the value a switch stands for
    const char* help;        // for --help; %1 stands for the default
    const char* about;       // for the commented file; nullptr: the same as help
    const char* example;     // shown in the commented file; nullptr: the default
    bool repeats = false;    // the key may stand on several lines
    Apply apply = nullptr;   // nullptr: a change needs a restart
    Read read = nullptr;
    Show show = nullptr;
    Take take = nullptr;
};

// Every setting, in the order --help and the file list them.
const std::vector<Setting>& settingTable();

// What a configuration file says: the settings, with what it does not name at
// its default, and the keys it names.
struct SettingsFile {
    Settings settings;
    std::vector<std::string> given;
};

// The configuration text says: `key = value` lines, blank lines and `#`
// comments; or what is wrong with it: "FILE:LINE: what".
std::variant<SettingsFile, QString> parseSettingsFile(const QByteArray& text,
                                                      const QString& fileName);

// The same for a file; a file that cannot be read is an error too.
std::variant<SettingsFile, QString> readSettingsFile(const QString& path);

// What settings say that cannot be together, or nothing.
std::optional<QString> settingsConflict(const Settings& settings);

// The configuration file the server package installs: every key at its
// default (or an example), commented out, with what it does.
QString commentedSettingsFile();

// Why name cannot be announced as a DNS-SD instance name ("name needs ..."), or nothing.
std::optional<QString> announcedNameProblem(const QString& name);

} // namespace tessel::server
