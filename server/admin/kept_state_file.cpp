/*
 * Keeps the server's state as a text file with one item per line: "room NAME", "ban KIND WHAT
 * UNTIL", and control lines. load() trims each line that is not a comment and passes it to
 * readLine. readLine tries the control shapes first, then rooms, then bans. Any rejected line
 * marks the file as not whole; the file is then renamed aside with a UTC time stamp, and
 * everything that did parse is kept. save() writes the same shapes, so load() reads back what it
 * writes. save() checks serverFileWriteProblem first and replaces the file in one QSaveFile
 * commit. defaultDirectory() picks the folder from the environment.
 */
#include "server/admin/kept_state_file.h"

#include "platform/operator_files.h"
#include "protocol/name_rules.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace tessel::server {

namespace {

constexpr char kHeader[] =
    "# Tessel Chat server state, written by the server: rooms the operator "
    "made, bans and the operator's controls.\n# Edit it only while the server is "
    "stopped.\n";

// "-" stands for a ban with no end; readLine turns "-" back into an empty until.
QString untilText(const Ban& ban) {
    return ban.until ? ban.until->toString(Qt::ISODate) : QStringLiteral("-");
}

// The operator's controls: "whispers off", "whispers off-in ROOM", "choke
// UNTIL NICKNAME[<tab>REASON]" (UNTIL 0: until lifted), "announce MADE-AT TEXT".
// Nothing when line is none of them.
std::optional<bool> readControl(const QString& line, KeptStateFile::State& state) {
    // kind is the first word and rest everything after the first space. For "choke 0 Troll\tspam",
    // kind is "choke" and rest is "0 Troll\tspam".
    const QString kind = line.section(QLatin1Char(' '), 0, 0);
    const QString rest = line.section(QLatin1Char(' '), 1);
    bool number = false;
    // The line must be exactly "whispers off"; any other line starting "whispers" goes to the
    // off-in test.
    if (line == QLatin1String("whispers off")) {
        state.whispersOffEverywhere = true;
    } else if (kind == QLatin1String("whispers") && rest.startsWith(QLatin1String("off-in "))) {
        // 7 is the length of "off-in ", so the room is whatever follows it.
        const std::string room = rest.mid(7).toStdString();
        // A room name that protocol::isAllowedRoomName rejects makes the line unreadable, which
        // marks the file as not whole.
        if (!protocol::isAllowedRoomName(room)) {
            return false;
        }
        state.whispersOffIn.insert(room);
    } else if (kind == QLatin1String("choke")) {
        // For "0 Troll\tspam", until is 0, nickname is "Troll" and reason is "spam". An until that
        // is not a number or is negative is rejected, and so is an empty nickname. A later choke
        // line for the same nickname replaces the earlier one.
        const qint64 until = rest.section(QLatin1Char(' '), 0, 0).toLongLong(&number);
        // Neither a nickname nor a reason holds a control character such as a tab.
        const QString named = rest.section(QLatin1Char(' '), 1);
        const QString nickname = named.section(QLatin1Char('\t'), 0, 0);
        if (!number || until < 0 || nickname.isEmpty()) {
            return false;
        }
        state.chokes[nickname.toStdString()] = {until,
                                                named.section(QLatin1Char('\t'), 1).toStdString()};
    } else if (kind == QLatin1String("announce")) {
        // madeAt must be a number. The text is everything after it and may hold spaces or be
        // empty.
        const qint64 madeAt = rest.section(QLatin1Char(' '), 0, 0).toLongLong(&number);
        if (!number) {
            return false;
        }
        state.announcement =
            OperatorControls::Announcement{rest.section(QLatin1Char(' '), 1).toStdString(), madeAt};
    } else {
        // Nothing here means the line is not a control line, so readLine tries the other shapes.
        // false means it is a control line written wrong.
        return std::nullopt;
    }
    return true;
}

// One line of the file into state; false when the line is no line of it.
bool readLine(const QString& line, KeptStateFile::State& state) {
    // A control line decides the result alone, whether it was read or rejected; only lines of no
    // control shape reach the room and ban tests.
    if (const auto control = readControl(line, state)) {
        return *control;
    }
    if (line.startsWith(QLatin1String("room "))) {
        const std::string room = line.mid(5).toStdString();
        if (!protocol::isAllowedRoomName(room)) {
            return false;
        }
        state.rooms.push_back(room);
        return true;
    }
    // Split on single spaces, a ban line must give exactly four fields, so a target holding a
    // space, or a doubled space, makes the line unreadable.
    const QStringList fields = line.split(QLatin1Char(' '));
    if (fields.size() != 4 || fields[0] != QLatin1String("ban")) {
        return false;
    }
    Ban ban;
    if (fields[1] == QLatin1String("nickname")) {
        ban.kind = Ban::Kind::Nickname;
        ban.what = fields[2];
    } else if (fields[1] == QLatin1String("address")) {
        // Address targets go through addressBanTarget, so they are kept in the form a ban keeps;
        // text it refuses fails the line.
        const auto target = addressBanTarget(fields[2]);
        if (!target) {
            return false;
        }
        ban.kind = Ban::Kind::Address;
        ban.what = *target;
    } else {
        return false;
    }
    // Only the exact text "-" means no end; anything else must parse as an ISO date-time or the
    // line fails.
    if (fields[3] != QLatin1String("-")) {
        const QDateTime until = QDateTime::fromString(fields[3], Qt::ISODate);
        if (!until.isValid()) {
            return false;
        }
        ban.until = until;
    }
    state.bans.push_back(ban);
    return true;
}

} // namespace

QString KeptStateFile::filePath() const {
    return QDir(directory_).filePath(QStringLiteral("tesselserver.state"));
}

QString KeptStateFile::defaultDirectory() {
    // systemd hands a service its StateDirectory= here.
    const QString service = qEnvironmentVariable("STATE_DIRECTORY");
    if (!service.isEmpty()) {
        // STATE_DIRECTORY may hold several folders separated by colons; the first one is used.
        return service.split(QLatin1Char(':')).front();
    }
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty()) {
        base = QDir::homePath() + QStringLiteral("/.local/state");
    }
    return base + QStringLiteral("/tesselserver");
}

KeptStateFile::Loaded KeptStateFile::load() const {
    Loaded loaded;
    QFile file(filePath());
    // No file gives an empty state and no warnings.
    if (!file.exists()) {
        return loaded;
    }
    auto read = platform::readServerFile(filePath());
    // A failed read leaves whole false, so no line is parsed, and the file is moved aside just as
    // an unreadable one would be.
    bool whole = std::holds_alternative<QByteArray>(read);
    if (whole) {
        const QList<QByteArray> lines = std::get<QByteArray>(read).split('\n');
        for (const QByteArray& bytes : lines) {
            // Lines are trimmed before the tests, so surrounding spaces and a trailing carriage
            // return do not break them.
            const QString line = QString::fromUtf8(bytes).trimmed();
            if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')) &&
                !readLine(line, loaded.state)) {
                // The loop goes on after a bad line, so every good line after it still reaches the
                // state.
                whole = false;
            }
        }
    }
    if (!whole) {
        // The name gets a UTC time stamp to the second, so a file moved aside at another time
        // keeps its own name.
        const QString aside =
            filePath() + QStringLiteral(".broken-") +
            QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmssZ"));
        // Whether the rename worked goes into the warning. A file that stays in place is replaced
        // by the next successful save.
        const bool moved = QFile::rename(filePath(), aside);
        loaded.warnings << QStringLiteral("the state file %1 could not be read whole; %2, and the "
                                          "server goes on with what it could read")
                               .arg(filePath(), moved ? QStringLiteral("it was moved to ") + aside
                                                      : QStringLiteral("it could not be moved"));
    }
    return loaded;
}

bool KeptStateFile::save(const State& state, QString& error) const {
    if (!platform::makePrivateFolder(directory_)) {
        error = QStringLiteral("cannot make the folder %1").arg(directory_);
        return false;
    }
    // The header lines begin with '#', so load() skips them.
    QString text = QString::fromLatin1(kHeader);
    for (const auto& room : state.rooms) {
        text += QStringLiteral("room ") + QString::fromStdString(room) + QLatin1Char('\n');
    }
    for (const Ban& ban : state.bans) {
        // ban.what is written as it stands; readLine's four-field split reads it back only when it
        // holds no space.
        text += QStringLiteral("ban %1 %2 %3\n")
                    .arg(ban.kind == Ban::Kind::Nickname ? QStringLiteral("nickname")
                                                         : QStringLiteral("address"),
                         ban.what, untilText(ban));
    }
    if (state.whispersOffEverywhere) {
        text += QStringLiteral("whispers off\n");
    }
    for (const auto& room : state.whispersOffIn) {
        text += QStringLiteral("whispers off-in ") + QString::fromStdString(room) + '\n';
    }
    for (const auto& [nickname, choke] : state.chokes) {
        // The reason follows a tab, matching readControl's split at the first tab; with no reason
        // the line ends after the nickname.
        text +=
            QStringLiteral("choke %1 %2").arg(choke.until).arg(QString::fromStdString(nickname));
        if (!choke.reason.empty()) {
            text += QLatin1Char('\t') + QString::fromStdString(choke.reason);
        }
        text += QLatin1Char('\n');
    }
    if (const auto& announcement = state.announcement) {
        text += QStringLiteral("announce %1 %2\n")
                    .arg(announcement->madeAt)
                    .arg(QString::fromStdString(announcement->text));
    }
    // When a write problem is found, the old file stays as it was and the caller gets the reason.
    if (const QString problem = platform::serverFileWriteProblem(filePath()); !problem.isEmpty()) {
        error = problem;
        return false;
    }
    // Written beside the old file and put in its place in one step; the bans
    // name people's addresses, so only the server reads them.
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(text.toUtf8()) < 0 || !file.commit()) {
        error = QStringLiteral("cannot write %1: %2").arg(filePath(), file.errorString());
        return false;
    }
    return true;
}

} // namespace tessel::server
