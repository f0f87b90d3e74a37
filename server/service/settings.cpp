/*
 * Defines every server setting once, in a table that drives the configuration file, the
 * command-line options and reloading. Each Setting entry carries a file key, an option name, help
 * and file text, and a read function that checks a value and stores it in Settings. It also
 * carries show and take functions built from pointers to members, and for some keys an apply
 * function that pushes the value into a running ChatListener. parseSettingsFile looks keys up in
 * settingTable, calls read and records which keys the file gave; readSettingsFile adds the file
 * reading in front. commentedSettingsFile writes a sample file from the same table, and
 * settingsConflict checks combinations that no single read can judge.
 */
#include "server/service/settings.h"

#include "platform/operator_files.h"
#include "protocol/name_key.h"
#include "protocol/name_rules.h"
#include "protocol/relay_policy.h"
#include "protocol/server_messages.h"
#include "protocol/text_rules.h"
#include "server/admin/control_socket.h"
#include "server/admin/kept_state_file.h"
#include "server/core/operator_text.h"
#include "server/core/room_edit_errors.h"
#include "server/core/server_state.h"
#include "server/service/announcement_keeper.h"

#include <QDir>
#include <QRegularExpression>

namespace tessel::server {

namespace {

// The longest welcome line: with the host message's own words it fits a message.
constexpr int kMaxWelcomeBytes = protocol::kMaxServerMessage - 40;

// A number from low to high, or nothing.
std::optional<int> numberIn(const QString& value, int low, int high) {
    // Nothing comes back both for text that toInt cannot read as a base-10 int and for a number
    // outside low..high inclusive. For example, numberIn("1001", 0, 1000) gives nothing.
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok && number >= low && number <= high ? std::optional(number) : std::nullopt;
}

QString portProblem(const char* key, const QString& value) {
    // One wording serves every port key, so port, tls-port and web-port errors read alike.
    return QStringLiteral("%1 needs a number from 0 to 65535, not \"%2\"")
        .arg(QLatin1String(key), value);
}

std::optional<bool> yesOrNo(const QString& value) {
    // Only the exact lowercase words are accepted. "Yes", "on" or "1" give nothing, and each
    // caller turns that into its own message.
    if (value == QLatin1String("yes") || value == QLatin1String("no")) {
        return value == QLatin1String("yes");
    }
    return std::nullopt;
}

// A relative value such as "certs/key.pem" returns the error and leaves into unchanged. An
// absolute path is stored with no check that the file exists.
QString absolutePath(const char* key, const QString& value, QString& into) {
    if (!QDir::isAbsolutePath(value)) {
        return QStringLiteral("%1 needs an absolute path, not \"%2\"")
            .arg(QLatin1String(key), value);
    }
    into = value;
    return {};
}

// This only judges the name against the rooms already in settings and never stores it. The caller
// appends afterwards.
QString roomProblem(const QString& value, const Settings& settings) {
    const std::string room = value.toStdString();
    if (!protocol::isAllowedRoomName(room)) {
        return QStringLiteral("the room \"%1\" is not allowed: %2")
            .arg(value, QString::fromStdString(protocol::roomNameRules()));
    }
    if (protocol::looksAlike(room, protocol::kLobbyName)) {
        return QStringLiteral("The Lobby is always there; it needs no rooms line");
    }
    // Every room is listed in every room list: past that many none could be made.
    if (settings.rooms.size() + 1 >= kMaxRooms) {
        return QStringLiteral("more rooms lines than the %1 rooms a room list can name")
            .arg(kMaxRooms);
    }
    for (const auto& other : settings.rooms) {
        if (protocol::looksAlike(room, other)) {
            return QStringLiteral("the room \"%1\" is there already").arg(value);
        }
    }
    return {};
}

QString welcomeProblem(const std::string& line) {
    // Every new user's client would act on a tag or a control character in it.
    if (const auto problem = operatorTextProblem(line)) {
        return QStringLiteral("the welcome line %1").arg(QString::fromStdString(*problem));
    }
    // The limit counts UTF-8 bytes, not characters, since the line came from toStdString.
    if (line.size() > static_cast<std::size_t>(kMaxWelcomeBytes)) {
        return QStringLiteral("the welcome line is longer than %1 bytes").arg(kMaxWelcomeBytes);
    }
    return {};
}

// How the file writes each kind of value.
QStringList shown(quint16 value) {
    // Each overload returns one string per `key = value` line the value takes in the sample file.
    // An empty list means the key has no value to show.
    return {QString::number(value)};
}
QStringList shown(int value) {
    return {QString::number(value)};
}
QStringList shown(bool value) {
    return {value ? QStringLiteral("yes") : QStringLiteral("no")};
}
QStringList shown(const QString& value) {
    // An empty QString is how fields such as stateDirectory and name mean "use the default" (see
    // stateFolder, announcedName), so it shows no line instead of an empty value.
    return value.isEmpty() ? QStringList() : QStringList{value};
}
QStringList shown(const std::string& value) {
    // Unlike the QString overload, an empty std::string still yields one empty line.
    return {QString::fromStdString(value)};
}
QStringList shown(const std::optional<quint16>& value) {
    // An unset optional port shows nothing, which leaves its value to be derived by tlsPortToOpen
    // or webPortToOpen.
    return value ? shown(*value) : QStringList();
}
QStringList shown(const std::vector<QHostAddress>& values) {
    QStringList lines;
    // Repeating fields show one line per element: two bind addresses give two `bind =` lines.
    for (const auto& value : values) {
        lines << value.toString();
    }
    return lines;
}
QStringList shown(const QStringList& values) {
    return values;
}
QStringList shown(const std::vector<std::string>& values) {
    QStringList lines;
    for (const auto& value : values) {
        lines << QString::fromStdString(value);
    }
    return lines;
}

template <auto Member> QStringList showField(const Settings& settings) {
    // Member is a pointer to a Settings data member passed as a template argument, so each field
    // gets its own plain function for the table. Overload resolution on the field's type picks
    // which shown applies.
    return shown(settings.*Member);
}

template <auto Member> void takeField(Settings& to, const Settings& from) {
    // Copies exactly one field and leaves the rest of to as it was.
    to.*Member = from.*Member;
}

Applied applyHistoryLimits(const Settings& settings, ChatListener& listener) {
    // Hours become seconds: 24 hours gives 86400. The cast to 64 bits comes before the
    // multiplication.
    listener.history().setLimits({static_cast<std::size_t>(settings.historyLines),
                                  static_cast<std::int64_t>(settings.historyHours) * 3600});
    // dropOld runs with the listener's wall time right after the limits change, so lines already
    // kept are measured against the new limits at once.
    listener.history().dropOld(listener.wallNow());
    // An empty Applied: neither done nor not-done lines are reported.
    return {};
}

Applied addStandingRooms(const Settings& settings, ChatListener& listener) {
    QStringList added;
    QStringList notAdded;
    for (const auto& room : settings.rooms) {
        // Rooms that already exist are skipped, so a reload adds only new names. Rooms no longer
        // listed are never removed here.
        if (listener.state().roomNamed(room) >= 0) {
            continue;
        }
        const QString name = QString::fromStdString(room);
        // Any outcome other than Done is turned into text by roomEditError and gathered with the
        // name, as "Games (reason)".
        const auto outcome = listener.addRoom(name);
        if (outcome == ChatRouter::RoomEdit::Done) {
            added << name;
        } else {
            notAdded << QStringLiteral("%1 (%2)").arg(
                name, QString::fromStdString(roomEditError(outcome)));
        }
    }
    // A list is reported only when it is non-empty, so a reload that adds nothing returns an empty
    // Applied. Otherwise it reports, for example, "added the rooms Games, Music".
    Applied applied;
    if (!added.isEmpty()) {
        applied.done << QStringLiteral("added the rooms ") + added.join(QStringLiteral(", "));
    }
    if (!notAdded.isEmpty()) {
        applied.notDone << QStringLiteral("did not add ") + notAdded.join(QStringLiteral(", "));
    }
    return applied;
}

std::vector<Setting> makeTable() {
    // Per entry: key is the file name (nullptr for command line only, as with control-socket),
    // option is the command-line name (nullptr for file only, as with rooms and welcome), help is
    // the option text, where %1 stands for the default, about is the file text, and example
    // replaces the default in the sample file. repeats marks keys that may come many times, and a
    // missing apply means a change needs a restart. The sample file lists keys in this order.
    return {
        {.key = "port",
         .option = "port",
         .valueName = "N",
         .switchValue = nullptr,
         .help = "Listen on TCP port <N> (default %1; 0 picks a free one).",
         .about = "The TCP port the chat listens on (0 picks a free one).",
         .example = nullptr,
         .read =
             [](const QString& value, Settings& settings) {
                 const auto number = numberIn(value, 0, 65535);
                 if (!number) {
                     return portProblem("port", value);
                 }
                 settings.port = static_cast<quint16>(*number);
                 return QString();
             },
         .show = &showField<&Settings::port>,
         .take = &takeField<&Settings::port>},
        {.key = "bind",
         .option = "bind",
         .valueName = "address",
         .switchValue = nullptr,
         .help = "Listen on the IPv4 or IPv6 address <address> (repeat for several; default: "
                 "every IPv4 and IPv6 address).",
         .about = "An address to listen on, IPv4 or IPv6; repeat the key for several. Without "
                  "one, every IPv4 and IPv6 address; 0.0.0.0 is every IPv4 address only and :: "
                  "every IPv6 address only.",
         .example = "192.168.1.5",
         .repeats = true,
         .read =
             [](const QString& value, Settings& settings) {
                 const QHostAddress address(value);
                 if (address.isNull()) {
                     return QStringLiteral("bind needs an IPv4 address (192.168.1.5) or an IPv6 "
                                           "address (2001:db8::5), not \"%1\"")
                         .arg(value);
                 }
                 settings.binds.push_back(address);
                 return QString();
             },
         .show = &showField<&Settings::binds>,
         .take = &takeField<&Settings::binds>},
        {.key = "rooms",
         .option = nullptr,
         .valueName = nullptr,
         .switchValue = nullptr,
         .help = "",
         .about = "A room that is always there besides The Lobby, one per line; repeat the key "
                  "for several. A reload adds new ones and removes none.",
         .example = "Games",
         .repeats = true,
         .apply = &addStandingRooms,
         .read =
             [](const QString& value, Settings& settings) {
                 // roomProblem runs before the push, so the new name is compared with earlier
                 // rooms, not with itself, and a rejected name is never stored.
                 QString problem = roomProblem(value, settings);
                 if (problem.isEmpty()) {
                     settings.rooms.push_back(value.toStdString());
                 }
                 return problem;
             },
         .show = &showField<&Settings::rooms>,
         .take = &takeField<&Settings::rooms>},
        {.key = "welcome",
         .option = nullptr,
         .valueName = nullptr,
         .switchValue = nullptr,
         .help = "",
         .about = "A line each user is sent, from the host, right after signing on; empty for "
                  "none. A reload applies it to the next sign-on.",
         .example = nullptr,
         .apply =
             [](const Settings& settings, ChatListener& listener) {
                 // The listener gets the whole current value. An empty welcome is passed on just
                 // the same.
                 listener.setWelcome(settings.welcome);
                 return Applied();
             },
         .read =
             [](const QString& value, Settings& settings) {
                 const std::string line = value.toStdString();
                 QString problem = welcomeProblem(line);
                 if (problem.isEmpty()) {
                     settings.welcome = line;
                 }
                 return problem;
             },
         .show = &showField<&Settings::welcome>,
         .take = &takeField<&Settings::welcome>},
        {.key = "max-per-address",
         .option = "max-per-address",
         .valueName = "N",
         .switchValue = nullptr,
         .help = "Let one address have at most <N> connections open at once (default %1).",
         .about = "How many connections one address may hold at once (1 to 49). A reload "
                  "applies it to the next connection.",
         .example = nullptr,
         .apply =
             [](const Settings& settings, ChatListener& listener) {
                 listener.setMaxPerAddress(settings.maxPerAddress);
                 return Applied();
             },
         .read =
             [](const QString& value, Settings& settings) {
                 const auto number = numberIn(value, 1, kSlotCount);
                 if (!number) {
                     return QStringLiteral(
                                "max-per-address needs a number from 1 to %1, not \"%2\"")
                         .arg(kSlotCount)
                         .arg(value);
                 }
                 settings.maxPerAddress = *number;
                 return QString();
             },
         .show = &showField<&Settings::maxPerAddress>,
         .take = &takeField<&Settings::maxPerAddress>},
        {.key = "message-spacing",
         .option = "message-spacing",
         .valueName = "ms",
         .switchValue = nullptr,
         .help = "Leave at least <ms> milliseconds between two messages to one plain "
                 "connection, so an older client reads each alone (default %1; 0 for none).",
         .about = "Milliseconds left between two messages to one plain connection (0 to 1000), "
                  "so a client that takes one read as one message reads each alone. TLS "
                  "connections are not spaced. A reload applies it at once.",
         .example = nullptr,
         .apply =
             [](const Settings& settings, ChatListener& listener) {
                 listener.setMessageSpacing(std::chrono::milliseconds(settings.messageSpacingMs));
                 return Applied();
             },
         .read =
             [](const QString& value, Settings& settings) {
                 const auto number = numberIn(value, 0, 1000);
                 if (!number) {
                     return QStringLiteral(
                                "message-spacing needs milliseconds from 0 to 1000, not \"%1\"")
                         .arg(value);
                 }
                 settings.messageSpacingMs = *number;
                 return QString();
             },
         .show = &showField<&Settings::messageSpacingMs>,
         .take = &takeField<&Settings::messageSpacingMs>},
        {.key = "history-lines",
         .option = "history-lines",
         .valueName = "N",
         .switchValue = nullptr,
         .help = "Keep each room's last <N> lines for our own clients that join late (default "
                 "%1; 0 keeps none).",
         .about = "How many of each room's last lines the server keeps for whoever joins late "
                  "(0 to 500; 0 keeps none). Only clients on the TLS port and the chat page get "
                  "them; whispers are never kept. A reload applies it at once.",
         .example = nullptr,
         .apply = &applyHistoryLimits,
         .read =
             [](const QString& value, Settings& settings) {
                 // The upper bound comes from RoomHistory::kMaxLines, so this range follows
                 // whatever limit RoomHistory sets.
                 const auto number = numberIn(value, 0, static_cast<int>(RoomHistory::kMaxLines));
                 if (!number) {
                     return QStringLiteral("history-lines needs a number from 0 to %1, not \"%2\"")
                         .arg(RoomHistory::kMaxLines)
                         .arg(value);
                 }
                 settings.historyLines = *number;
                 return QString();
             },
         .show = &showField<&Settings::historyLines>,
         .take = &takeField<&Settings::historyLines>},
        {.key = "history-hours",
         .option = "history-hours",
         .valueName = "H",
         .switchValue = nullptr,
         .help = "Keep no line older than <H> hours (default %1).",
         .about = "How many hours a kept line is kept at most (1 to 8760). A reload applies it "
                  "at once.",
         .example = nullptr,
         .apply = &applyHistoryLimits,
         .read =
             [](const QString& value, Settings& settings) {
                 const auto number = numberIn(value, 1, 8760);
                 if (!number) {
                     return QStringLiteral(
                                "history-hours needs a number of hours from 1 to 8760, not \"%1\"")
                         .arg(value);
                 }
                 settings.historyHours = *number;
                 return QString();
             },
         .show = &showField<&Settings::historyHours>,
         .take = &takeField<&Settings::historyHours>},
        {.key = "history-keep",
         .option = "history-keep",
         .valueName = nullptr,
         .switchValue = "yes",
         .help = "Write the kept lines to the state directory, so they survive a restart.",
         .about = "yes: the kept lines are also written to the state directory (file "
                  "tesselserver.history) and are back after a restart; what is past "
                  "history-hours is removed from the file too. no (the default): they are only "
                  "kept in memory. Takes effect at the next start.",
         .example = nullptr,
         .read =
             [](const QString& value, Settings& settings) {
                 // The --history-keep switch has switchValue "yes", a word this check accepts.
                 const auto yes = yesOrNo(value);
                 if (!yes) {
                     return QStringLiteral("history-keep needs yes or no, not \"%1\"").arg(value);
                 }
                 settings.historyKeep = *yes;
                 return QString();
             },
         .show = &showField<&Settings::historyKeep>,
         .take = &takeField<&Settings::historyKeep>},
        {.key = "state-directory",
         .option = "state-directory",
         .valueName = "folder",
         .switchValue = nullptr,
         .help = "Keep the rooms the operator makes and the bans in <folder> (default: the "
                 "service's state directory, else ~/.local/state/tesselserver).",
         .about = "Where the rooms the operator makes and the bans are kept, so they last "
                  "across a restart (an absolute path). Without it, the service's state "
                  "directory (/var/lib/tesselserver).",
         .example = "/var/lib/tesselserver",
         .read =
             [](const QString& value, Settings& settings) {
                 return absolutePath("state-directory", value, settings.stateDirectory);
             },
         .show = &showField<&Settings::stateDirectory>,
         .take = &takeField<&Settings::stateDirectory>},
        {.key = nullptr,
         .option = "control-socket",
         .valueName = "path",
         .switchValue = nullptr,
         .help = "Answer tesselctl at the Unix socket <path> (default: the service's runtime "
                 "directory, else $XDG_RUNTIME_DIR/tesselserver/control).",
         .about = nullptr,
         .example = nullptr,
         .read =
             [](const QString& value, Settings& settings) {
                 // Any text is taken as given. An empty value leaves controlPath on
                 // ControlSocket::defaultPath. With no key, this entry is passed over by
                 // parseSettingsFile and commentedSettingsFile.
                 settings.controlSocket = value;
                 return QString();
             },
         .show = &showField<&Settings::controlSocket>,
         .take = &takeField<&Settings::controlSocket>},
        {.key = "tls-port",
         .option = "tls-port",
         .valueName = "N",
         .switchValue = nullptr,
         .help = "Serve TLS connections on TCP port <N> (default: the port after the plain "
                 "one, 6388; 0: no TLS port).",
         .about = "The TCP port for TLS connections, beside the plain one; 0 for none. Without "
                  "it, the port after the plain one.",
         .example = "6388",
         .read =
             [](const QString& value, Settings& settings) {
                 const auto number = numberIn(value, 0, 65535);
                 if (!number) {
                     return portProblem("tls-port", value);
                 }
                 settings.tlsPort = static_cast<quint16>(*number);
                 return QString();
             },
         .show = &showField<&Settings::tlsPort>,
         .take = &takeField<&Settings::tlsPort>},
        {.key = "web-port",
         .option = "web-port",
         .valueName = "N",
         .switchValue = nullptr,
         .help = "Serve the chat page and its WebSocket on TCP port <N> (default: the port "
                 "after the TLS one, 6389; 0: no web door).",
         .about = "The TCP port of the web door: the chat page for browsers and its "
                  "WebSocket; 0 for none. Without it, the port after the TLS one.",
         .example = "6389",
         .read =
             [](const QString& value, Settings& settings) {
                 const auto number = numberIn(value, 0, 65535);
                 if (!number) {
                     return portProblem("web-port", value);
                 }
                 settings.webPort = static_cast<quint16>(*number);
                 return QString();
             },
         .show = &showField<&Settings::webPort>,
         .take = &takeField<&Settings::webPort>},
        {.key = "web-host",
         .option = "web-host",
         .valueName = "name",
         .switchValue = nullptr,
         .help = "Serve the chat page under the host name <name> too (repeat for several; "
                 "always: localhost, this machine's name and the addresses it listens on).",
         .about = "A name the chat page is reached under besides localhost, this machine's "
                  "name and the addresses it listens on (a DNS name given to it); repeat the key "
                  "for several. A page asked for under any other name is refused, so a foreign "
                  "site cannot reach the chat by pointing its own name at this machine. A reload "
                  "applies it at once.",
         .example = "chat.example.org",
         .repeats = true,
         .apply =
             [](const Settings& settings, ChatListener& listener) {
                 listener.setWebHostNames(settings.webHosts);
                 return Applied();
             },
         .read =
             [](const QString& value, Settings& settings) {
                 // The name is one or more dot-separated labels of 1 to 63 letters, digits or '-',
                 // each label starting with a letter or digit, with one optional trailing dot.
                 // "chat.example.org." passes; "-chat.org" and "chat_room.org" fail. The
                 // expression is static, so it is compiled once.
                 static const QRegularExpression name(QStringLiteral(
                     "^[A-Za-z0-9]([A-Za-z0-9-]{0,62})(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,62}))*\\.?$"));
                 // The regex does not bound how many labels a name has, so the 253-character total
                 // for a DNS name is checked apart.
                 if (value.size() > 253 || !name.match(value).hasMatch()) {
                     return QStringLiteral("web-host needs a host name (chat.example.org), not "
                                           "\"%1\"")
                         .arg(value);
                 }
                 // Names are lowercased on the way in: "Chat.Example.ORG" is stored as
                 // "chat.example.org".
                 settings.webHosts << value.toLower();
                 return QString();
             },
         .show = &showField<&Settings::webHosts>,
         .take = &takeField<&Settings::webHosts>},
        {.key = "tls-certificate",
         .option = "tls-certificate",
         .valueName = "file",
         .switchValue = nullptr,
         .help = "The TLS certificate, a PEM <file> (default: a self-signed one the server "
                 "makes and keeps in its state directory).",
         .about = "The TLS certificate, a PEM file (an absolute path), with tls-key. Without "
                  "the two the server makes a self-signed certificate in its state directory "
                  "on the first start and keeps it; its fingerprint is in the journal and "
                  "`tesselctl fingerprint` prints it.",
         .example = "/etc/tesselserver/certificate.pem",
         .read =
             [](const QString& value, Settings& settings) {
                 return absolutePath("tls-certificate", value, settings.tlsCertificate);
             },
         .show = &showField<&Settings::tlsCertificate>,
         .take = &takeField<&Settings::tlsCertificate>},
        {.key = "tls-key",
         .option = "tls-key",
         .valueName = "file",
         .switchValue = nullptr,
         .help = "The TLS certificate's private key, a PEM <file>.",
         .about = "The TLS certificate's private key, a PEM file (an absolute path).",
         .example = "/etc/tesselserver/key.pem",
         .read = [](const QString& value,
                    Settings& settings) { return absolutePath("tls-key", value, settings.tlsKey); },
         .show = &showField<&Settings::tlsKey>,
         .take = &takeField<&Settings::tlsKey>},
        {.key = "require-tls",
         .option = "require-tls",
         .valueName = nullptr,
         .switchValue = "yes",
         .help = "Serve TLS connections only: the plain port stays closed.",
         .about = "yes: serve TLS connections only, with the plain port closed (clients that "
                  "cannot encrypt cannot sign on).",
         .example = nullptr,
         .read =
             [](const QString& value, Settings& settings) {
                 const auto yes = yesOrNo(value);
                 if (!yes) {
                     return QStringLiteral("require-tls needs yes or no, not \"%1\"").arg(value);
                 }
                 settings.requireTls = *yes;
                 return QString();
             },
         .show = &showField<&Settings::requireTls>,
         .take = &takeField<&Settings::requireTls>},
        {.key = "name",
         .option = "name",
         .valueName = "name",
         .switchValue = nullptr,
         .help = "Announce the server on the local network as <name> (default: Tessel Chat on "
                 "HOSTNAME).",
         .about = "The name the server is announced under on the local network (DNS-SD, "
                  "through Avahi), at most 63 bytes.",
         .example = "Tessel Chat on HOSTNAME",
         .read =
             [](const QString& value, Settings& settings) {
                 if (auto problem = announcedNameProblem(value)) {
                     return *problem;
                 }
                 settings.name = value;
                 return QString();
             },
         .show = &showField<&Settings::name>,
         .take = &takeField<&Settings::name>},
        {.key = "announce",
         .option = "no-announce",
         .valueName = nullptr,
         .switchValue = "no",
         .help = "Do not announce the server on the local network.",
         .about = "no: do not announce the server on the local network.",
         .example = nullptr,
         .read =
             [](const QString& value, Settings& settings) {
                 const auto yes = yesOrNo(value);
                 if (!yes) {
                     return QStringLiteral("announce needs yes or no, not \"%1\"").arg(value);
                 }
                 settings.announce = *yes;
                 return QString();
             },
         .show = &showField<&Settings::announce>,
         .take = &takeField<&Settings::announce>},
    };
}

// "text" wrapped at 80 columns, each line begun with "# ".
QString commented(const QString& text) {
    QString out;
    QString line = QStringLiteral("#");
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // A line is broken only when the next word would pass 80 columns and the line already
        // holds a word. So "# abc" (5) plus a 75-character word (5 + 1 + 75 = 81) starts a new
        // line, while a word longer than 78 still goes alone past 80.
        if (line.size() + 1 + word.size() > 80 && line.size() > 1) {
            out += line + QLatin1Char('\n');
            line = QStringLiteral("#");
        }
        line += QLatin1Char(' ') + word;
    }
    // The last line is always added, so empty text gives "#\n".
    return out + line + QLatin1Char('\n');
}

} // namespace

std::vector<QHostAddress> Settings::addresses() const {
    // Without bind lines the server listens on QHostAddress::Any, which in Qt covers both IPv4 and
    // IPv6.
    return binds.empty() ? std::vector<QHostAddress>{QHostAddress(QHostAddress::Any)} : binds;
}

quint16 Settings::tlsPortToOpen() const {
    // By default the port after the plain one; beside a plain port picked at
    // random, one picked at random too.
    if (tlsPort) {
        return *tlsPort;
    }
    // Trace: port 6387 gives 6388. Port 0 gives 0, so both ports are picked at random. Port 65535
    // has no port after it and also gives 0.
    return port == 0 || port == 65535 ? quint16{0} : quint16(port + 1);
}

quint16 Settings::webPortToOpen() const {
    if (webPort) {
        return *webPort;
    }
    // Beside ports picked at random, one picked at random too.
    const quint16 before = tls() ? tlsPortToOpen() : port;
    // With TLS the web port follows the TLS port by one; without TLS it follows the plain port by
    // two, keeping the TLS port's place free. Port 6387 with a derived TLS port of 6388 gives
    // 6389, and 6387 without TLS gives 6389 too.
    const int steps = tls() ? 1 : 2;
    // The comparison keeps the sum in range: 65534 without TLS would pass 65535 by one, so the
    // result is 0.
    return before == 0 || before > 65535 - steps ? quint16{0} : quint16(before + steps);
}

QString Settings::stateFolder() const {
    // An empty stateDirectory means the default from KeptStateFile.
    return stateDirectory.isEmpty() ? KeptStateFile::defaultDirectory() : stateDirectory;
}

QString Settings::controlPath() const {
    return controlSocket.isEmpty() ? ControlSocket::defaultPath() : controlSocket;
}

QString Settings::announcedName() const {
    return name.isEmpty() ? defaultAnnouncedName() : name;
}

const std::vector<Setting>& settingTable() {
    // The table is built on the first call only. A local static's initialisation is thread-safe in
    // C++11, and the reference stays valid for the whole program, so the Setting pointers
    // ServeOptions holds into it remain valid.
    static const std::vector<Setting> table = makeTable();
    return table;
}

std::optional<QString> announcedNameProblem(const QString& name) {
    // The limit is 63 UTF-8 bytes, not characters, and an empty name is refused too.
    if (name.isEmpty() || name.toUtf8().size() > 63) {
        return QStringLiteral("name needs 1 to 63 bytes, not \"%1\"").arg(name);
    }
    if (protocol::chatTextFault(name.toStdString())) {
        return QStringLiteral("name holds a control or invisible character");
    }
    return std::nullopt;
}

std::variant<SettingsFile, QString> parseSettingsFile(const QByteArray& text,
                                                      const QString& fileName) {
    SettingsFile file;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype number = 0; number < lines.size(); ++number) {
        const QString line = QString::fromUtf8(lines[number]).trimmed();
        // The prefix is built for every line and numbered from 1: the third line reads "FILE:3: ".
        const QString where = QStringLiteral("%1:%2: ").arg(fileName).arg(number + 1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) {
            return where + QStringLiteral("a line must read key = value");
        }
        const QString key = line.left(equals).trimmed();
        const auto& table = settingTable();
        // Entries with a null key are skipped, so "control-socket" written in a file reads as an
        // unknown key.
        const auto setting = std::find_if(table.begin(), table.end(), [&](const Setting& s) {
            return s.key != nullptr && key == QLatin1String(s.key);
        });
        if (setting == table.end()) {
            return where + QStringLiteral("unknown key \"%1\"").arg(key);
        }
        // The value is everything after the first '=', trimmed, so "welcome = a = b" gives "a =
        // b". A failed read returns at once, leaving file.settings partly filled but never
        // returned.
        const QString error = setting->read(line.mid(equals + 1).trimmed(), file.settings);
        if (!error.isEmpty()) {
            return where + error;
        }
        // given lists keys in file order, once per accepted line, so a repeated key such as bind
        // appears as often as it was written. The pointer refers to the static table's text.
        file.given.emplace_back(setting->key);
    }
    return file;
}

std::variant<SettingsFile, QString> readSettingsFile(const QString& path) {
    auto read = platform::readOperatorFile(path);
    if (auto* error = std::get_if<QString>(&read)) {
        return std::move(*error);
    }
    return parseSettingsFile(std::get<QByteArray>(read), path);
}

std::optional<QString> settingsConflict(const Settings& settings) {
    // An empty path counts as not given, so setting only one of the two paths is refused, while
    // setting neither is allowed.
    if (settings.tlsCertificate.isEmpty() != settings.tlsKey.isEmpty()) {
        return QStringLiteral("a TLS certificate needs its key, and a key its certificate "
                              "(--tls-certificate and --tls-key)");
    }
    // For example, require-tls yes together with tls-port 0 is refused, since the plain port would
    // close and no TLS port would open.
    if (settings.requireTls && !settings.tls()) {
        return QStringLiteral("--require-tls needs a TLS port; --tls-port 0 closes it");
    }
    return std::nullopt;
}

QString commentedSettingsFile() {
    QString file = commented(QStringLiteral(
        "Tessel Chat server configuration, read by tesselserverd --config at start and again "
        "on `systemctl reload tesselserver` (SIGHUP). Lines are `key = value`; blank lines "
        "and lines starting with # are left alone. Every key is shown here at its default (or "
        "an example); remove the # to change one. Options on the command line win over this "
        "file. A file with an unknown key or a bad value stops the start (exit status 2) and "
        "says which line is wrong; a reload with one changes nothing and says so in the "
        "journal."));
    const Settings defaults;
    for (const Setting& setting : settingTable()) {
        if (setting.key == nullptr) {
            continue;
        }
        // The file text falls back to the option's help when an entry has no about text.
        QString about = QString::fromUtf8(setting.about ? setting.about : setting.help);
        if (about.contains(QLatin1String("%1"))) {
            // %1 is filled with the first line the default shows. value(0) gives an empty string
            // when the default shows no lines.
            about = about.arg(setting.show(defaults).value(0));
        }
        // Keys without an apply step, such as port, tls-port and history-keep, are marked as
        // needing a restart.
        if (!setting.apply) {
            about += QStringLiteral(" Needs a restart.");
        }
        QStringList values = setting.show(defaults);
        if (setting.example) {
            values = {QString::fromUtf8(setting.example)};
        }
        file += QLatin1Char('\n') + commented(about);
        // A key with no default lines and no example still gets one line, so every file key
        // appears in the sample.
        if (values.isEmpty()) {
            values << QString();
        }
        for (const QString& value : values) {
            // trimmed() drops the space left by an empty value, giving "# key =" rather than "#
            // key = ".
            file += QStringLiteral("# %1 = %2").arg(QLatin1String(setting.key), value).trimmed() +
                    QLatin1Char('\n');
        }
    }
    return file;
}

} // namespace tessel::server
