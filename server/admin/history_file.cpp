/*
 * Reads and writes the rooms' kept lines as a text file with one row per chat line: seconds, room
 * and relayed line, separated by tabs. load() gets the bytes through platform::readServerFile and
 * skips blank and '#' rows. It hands each row that parses, and whose relayed text belongs to the
 * room it is filed under, to RoomHistory::record. save() rebuilds the whole text from
 * RoomHistory::rooms() and replaces the file in one QSaveFile commit. Both return a problem in
 * words, or an empty string when all went well.
 */
#include "server/admin/history_file.h"

#include "platform/operator_files.h"
#include "protocol/name_key.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <charconv>

namespace tessel::server {

namespace {

// Every header line starts with '#', so load() skips it and the file reads back through the same
// loop that reads the rows.
constexpr char kHeader[] = "# Tessel Chat server: the rooms' recent lines (history-keep = yes).\n"
                           "# Seconds since 1970, the room, the line as it was relayed; written "
                           "by the server.\n";

} // namespace

QString HistoryFile::filePath() const {
    return QDir(directory_).filePath(QStringLiteral("tesselserver.history"));
}

QString HistoryFile::load(RoomHistory& history) const {
    QFile file(filePath());
    // A file that is not there is no fault, as on a first start: nothing is loaded and no problem
    // is reported.
    if (!file.exists()) {
        return {};
    }
    auto read = platform::readServerFile(filePath());
    if (const auto* problem = std::get_if<QString>(&read)) {
        return QStringLiteral("the history file was not read: ") + *problem;
    }
    int skipped = 0;
    for (const QByteArray& line : std::get<QByteArray>(read).split('\n')) {
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        const QList<QByteArray> fields = line.split('\t');
        std::int64_t saidAt = 0;
        const QByteArray& time = fields.value(0);
        const auto parsed = std::from_chars(time.data(), time.data() + time.size(), saidAt);
        // The line itself may hold a tab: everything after the room is the line.
        const qsizetype lineAt = fields.size() >= 3 ? time.size() + fields[1].size() + 2 : -1;
        // The time must parse as a whole number with nothing left over, so "12x" parses 12 but its
        // ptr stops short and the row is skipped. An empty room is skipped too.
        if (lineAt < 0 || parsed.ec != std::errc() || parsed.ptr != time.data() + time.size() ||
            fields[1].isEmpty()) {
            ++skipped;
            continue;
        }
        // Only a single line said in the room it is filed under: anything else
        // would reach late joiners as if the server had said it.
        const std::string room = fields[1].toStdString();
        const std::string relayed = line.mid(lineAt).toStdString();
        const auto saidIn = roomOfKeptLine(relayed);
        // The row is kept only when roomOfKeptLine finds a room in the relayed text and
        // protocol::looksAlike matches that room to the one the row is filed under.
        if (!saidIn || !protocol::looksAlike(*saidIn, room)) {
            ++skipped;
            continue;
        }
        history.record(room, {saidAt, relayed});
    }
    // All skipped rows are reported together in one message; when none were skipped, the result is
    // empty.
    return skipped == 0 ? QString()
                        : QStringLiteral("%1 lines of the history file %2 were of no known shape "
                                         "and were skipped")
                              .arg(skipped)
                              .arg(filePath());
}

QString HistoryFile::save(const RoomHistory& history) const {
    if (!platform::makePrivateFolder(directory_)) {
        return QStringLiteral("cannot make the folder %1").arg(directory_);
    }
    QByteArray text(kHeader);
    for (const auto& [room, lines] : history.rooms()) {
        for (const auto& line : lines) {
            // A relayed line holding a newline would split into several rows when read back, so it
            // is left out of the file.
            if (line.relayed.find('\n') != std::string::npos) {
                continue;
            }
            text += QByteArray::number(static_cast<qint64>(line.saidAt)) + '\t' +
                    QByteArray::fromStdString(room) + '\t' +
                    QByteArray::fromStdString(line.relayed) + '\n';
        }
    }
    // A non-empty answer from serverFileWriteProblem stops the save before anything is written.
    if (const QString problem = platform::serverFileWriteProblem(filePath()); !problem.isEmpty()) {
        return QStringLiteral("not written: ") + problem;
    }
    // What people said is for the server alone to read.
    QSaveFile file(filePath());
    // QSaveFile writes beside the old file, and commit() puts the new one in place only when every
    // step before it worked. A failed save therefore leaves the previous file as it was.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) || file.write(text) < 0 ||
        !file.commit()) {
        return QStringLiteral("cannot write %1: %2").arg(filePath(), file.errorString());
    }
    return {};
}

} // namespace tessel::server
