#pragma once

#include "server/admin/ban_keeper.h"
#include "server/admin/kept_state_file.h"
#include "server/net/chat_listener.h"

#include <QStringList>

namespace tessel::server {

// Keeps a listener's operator rooms and bans in a state store: restores them when
// serving starts and writes them whenever they changed. The headless server and
// the operator window keep the same state the same way.
class KeptState {
public:
    KeptState(ChatListener& listener, BanKeeper& bans, QString directory)
        : listener_(listener), bans_(bans), store_(std::move(directory)) {}

    // Adds the stored rooms and bans; what went wrong, for the log.
    QStringList restore();

    // Writes the rooms and bans when they changed; what went wrong, or "".
    QString save();

    QString filePath() const { return store_.filePath(); }

private:
    ChatListener& listener_;
    BanKeeper& bans_;
    KeptStateFile store_;
    KeptStateFile::State kept_; // what the file holds now
};

} // namespace tessel::server
