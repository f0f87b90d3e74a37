#pragma once

#include "server/core/room_history.h"

#include <QString>

namespace tessel::server {

// The rooms' kept lines on disk, for a server told to keep them across a
// restart: one line per chat line, written whole or not at all, readable only
// by the server.
class HistoryFile {
public:
    explicit HistoryFile(QString directory) : directory_(std::move(directory)) {}

    QString filePath() const;

    // Puts what the file holds into history (its limits apply); a line of no
    // known shape is skipped. What went wrong, for the log, or "".
    QString load(RoomHistory& history) const;
    // Writes history whole; why not, or "".
    QString save(const RoomHistory& history) const;

private:
    QString directory_;
};

} // namespace tessel::server
