/*
 * Reads a server configuration file of `key = value` lines into a ServerConfig and checks each
 * value as it is read. readServerConfig loads the file through the operator-file reader and hands
 * its bytes to parseServerConfig. parseServerConfig walks the lines, skips blank lines and `#`
 * comments, and splits each remaining line at its first '='. It passes the key and value to
 * readSetting, which picks the field by key, checks the value and writes it. Single-value keys
 * keep the last line's value, while bind and rooms collect every line. The first bad line stops
 * parsing, and the error is prefixed with the file name and its 1-based line number.
 */
#include "server/service/server_config.h"

#include "platform/operator_files.h"
#include "protocol/limits.h"
#include "protocol/name_key.h"
#include "protocol/name_rules.h"
#include "protocol/relay_policy.h"
#include "protocol/server_messages.h"
#include "protocol/text_rules.h"
#include "server/core/server_state.h"

#include <QDir>
#include <QFile>

namespace tessel::server {

namespace {

// Why value is no number from low to high, or nothing.
std::optional<int> numberIn(const QString& value, int low, int high) {
    // toInt clears ok for text that is not a base-10 int or that overflows int, so "abc", "" and
    // "99999999999" all give nothing. A number outside low..high inclusive also gives nothing,
    // e.g. 70000 for a port.
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok && number >= low && number <= high ? std::optional(number) : std::nullopt;
}

// Reads one `key = value` line into config; the error without its place, or "".
QString readSetting(const QString& key, const QString& value, ServerConfig& config) {
    // Keys match exactly and case-sensitively. Each branch returns its error before writing to
    // config, so a rejected line leaves earlier values as they were.
    if (key == QLatin1String("port")) {
        const auto number = numberIn(value, 0, 65535);
        if (!number) {
            return QStringLiteral("port needs a number from 0 to 65535, not \"%1\"").arg(value);
        }
        // The 0..65535 check above keeps this narrowing cast lossless.
        config.port = static_cast<quint16>(*number);
    } else if (key == QLatin1String("bind")) {
        // QHostAddress parses only literal addresses, so a host name or an empty value gives a
        // null address.
        const QHostAddress address(value);
        if (address.isNull()) {
            return QStringLiteral("bind needs an IPv4 or IPv6 address, not \"%1\"").arg(value);
        }
        // Unlike the single-value keys, bind appends, so three bind lines give three addresses.
        config.binds.push_back(address);
    } else if (key == QLatin1String("rooms")) {
        const std::string room = value.toStdString();
        if (!protocol::isAllowedRoomName(room)) {
            return QStringLiteral("the room \"%1\" is not allowed: %2")
                .arg(value, QString::fromStdString(protocol::roomNameRules()));
        }
        if (protocol::looksAlike(room, protocol::kLobbyName)) {
            return QStringLiteral("The Lobby is always there; it needs no rooms line");
        }
        // Every room is listed in every room list: past that many none could be made.
        if (config.rooms.size() + 1 >= kMaxRooms) {
            return QStringLiteral("more rooms lines than the %1 rooms a room list can name")
                .arg(kMaxRooms);
        }
        // Only rooms from earlier lines are compared, so the error carries the number of the
        // later, repeating line.
        for (const auto& other : config.rooms) {
            if (protocol::looksAlike(room, other)) {
                return QStringLiteral("the room \"%1\" is there already").arg(value);
            }
        }
        config.rooms.push_back(room);
    } else if (key == QLatin1String("welcome")) {
        const std::string line = value.toStdString();
        if (const auto fault = protocol::chatTextFault(line)) {
            return QStringLiteral("the welcome line %1")
                .arg(QString::fromLatin1(protocol::describe(*fault)));
        }
        // Every new user's client would act on a tag in it.
        if (const auto tag = protocol::protocolTagIn(line)) {
            return QStringLiteral("the welcome line holds the tag %1")
                .arg(QString::fromLatin1(tag->data(), static_cast<qsizetype>(tag->size())));
        }
        // toStdString gives UTF-8, so this limit counts bytes: two-byte letters reach it at half
        // as many characters.
        if (line.size() > protocol::kMaxServerMessage - 40) {
            return QStringLiteral("the welcome line is longer than %1 bytes")
                .arg(protocol::kMaxServerMessage - 40);
        }
        config.welcome = line;
    } else if (key == QLatin1String("max-per-address")) {
        const auto number = numberIn(value, 1, kSlotCount);
        if (!number) {
            return QStringLiteral("max-per-address needs a number from 1 to %1, not \"%2\"")
                .arg(kSlotCount)
                .arg(value);
        }
        config.maxPerAddress = *number;
    } else if (key == QLatin1String("message-spacing")) {
        const auto number = numberIn(value, 0, 1000);
        if (!number) {
            return QStringLiteral("message-spacing needs milliseconds from 0 to 1000, not \"%1\"")
                .arg(value);
        }
        config.messageSpacingMs = *number;
    } else if (key == QLatin1String("tls-port")) {
        const auto number = numberIn(value, 0, 65535);
        if (!number) {
            return QStringLiteral("tls-port needs a number from 0 to 65535, not \"%1\"").arg(value);
        }
        config.tlsPort = static_cast<quint16>(*number);
    } else if (key == QLatin1String("tls-certificate") || key == QLatin1String("tls-key")) {
        // Only the path's form is checked; whether the file exists is not.
        if (!QDir::isAbsolutePath(value)) {
            return QStringLiteral("%1 needs an absolute path, not \"%2\"").arg(key, value);
        }
        (key == QLatin1String("tls-key") ? config.tlsKey : config.tlsCertificate) = value;
    } else if (key == QLatin1String("require-tls") || key == QLatin1String("announce")) {
        // Only exact lowercase words pass: "Yes", "true" or "1" is an error.
        if (value != QLatin1String("yes") && value != QLatin1String("no")) {
            return QStringLiteral("%1 needs yes or no, not \"%2\"").arg(key, value);
        }
        (key == QLatin1String("announce") ? config.announce : config.requireTls) =
            value == QLatin1String("yes");
    } else if (key == QLatin1String("name")) {
        // The message from announcedNameProblem is returned unchanged, so it reads the same here
        // as from any other caller.
        if (const auto problem = announcedNameProblem(value)) {
            return *problem;
        }
        config.name = value;
    } else if (key == QLatin1String("state-directory")) {
        if (!QDir::isAbsolutePath(value)) {
            return QStringLiteral("state-directory needs an absolute path, not \"%1\"").arg(value);
        }
        config.stateDirectory = value;
    } else {
        // A misspelled key is an error rather than being ignored, so a typo cannot quietly leave a
        // default in force.
        return QStringLiteral("unknown key \"%1\"").arg(key);
    }
    return {};
}

} // namespace

// Why name cannot be a DNS-SD instance name, or nothing.
std::optional<QString> announcedNameProblem(const QString& name) {
    // 63 is the DNS label limit and is counted in UTF-8 bytes: 31 two-byte letters (62 bytes)
    // pass, 32 (64 bytes) fail.
    if (name.isEmpty() || name.toUtf8().size() > 63) {
        return QStringLiteral("name needs 1 to 63 bytes, not \"%1\"").arg(name);
    }
    // Only whether a fault exists matters here; its kind is not reported.
    if (protocol::chatTextFault(name.toStdString())) {
        return QStringLiteral("name holds a control or invisible character");
    }
    return std::nullopt;
}

std::variant<ServerConfig, QString> parseServerConfig(const QByteArray& text,
                                                      const QString& fileName) {
    ServerConfig config;
    // Splitting on '\n' alone leaves the '\r' of a CRLF line, which trimmed() removes. A final
    // newline yields an empty last piece, which is skipped as blank.
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype number = 0; number < lines.size(); ++number) {
        const QString line = QString::fromUtf8(lines[number]).trimmed();
        const auto where = [&] {
            return QStringLiteral("%1:%2: ").arg(fileName).arg(number + 1);
        };
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        // The split is at the first '=', so a value may itself hold '=': "welcome = a=b" gives the
        // value "a=b". A line starting with '=' gives an empty key, which ends as unknown key "".
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) {
            return where() + QStringLiteral("a line must read key = value");
        }
        const QString error =
            readSetting(line.left(equals).trimmed(), line.mid(equals + 1).trimmed(), config);
        if (!error.isEmpty()) {
            return where() + error;
        }
    }
    // Reached only when every line was accepted. Empty text gives a config with every field unset.
    return config;
}

std::variant<ServerConfig, QString> readServerConfig(const QString& path) {
    // The reader's error text is passed on unchanged, with no line prefix.
    auto read = platform::readOperatorFile(path);
    if (auto* error = std::get_if<QString>(&read)) {
        return std::move(*error);
    }
    return parseServerConfig(std::get<QByteArray>(read), path);
}

} // namespace tessel::server
