#pragma once

#include "server/admin/ban_keeper.h"
#include "server/admin/history_file.h"
#include "server/admin/kept_state_file.h"
#include "server/net/chat_listener.h"

#include <QStringList>

namespace tessel::server {

// Keeps a listener's operator rooms, bans and controls in a state store:
// restores them when serving starts and writes them whenever they changed. With
// history kept, the rooms' recent lines go to a file of their own beside it.
// The headless server and the operator window keep the same state the same way.
class KeptState {
public:
    KeptState(ChatListener& listener, BanKeeper& bans, QString directory)
        : listener_(listener), bans_(bans), store_(directory), historyFile_(directory) {}

    // Whether the rooms' recent lines are kept across a restart; call before restore().
    void setKeepHistory(bool keep) { keepHistory_ = keep; }

    // Adds the stored rooms and bans; what went wrong, for the log.
    QStringList restore();

    // Writes the rooms, bans and controls when they changed; what went wrong, or "".
    QString save();
    // Writes the kept history when it changed; what went wrong, or "".
    QString saveHistory();

    QString filePath() const { return store_.filePath(); }
    QString historyPath() const { return historyFile_.filePath(); }

private:
    ChatListener& listener_;
    BanKeeper& bans_;
    KeptStateFile store_;
    KeptStateFile::State kept_; // what the file holds now
    HistoryFile historyFile_;
    bool keepHistory_ = false;
    std::uint64_t historyKept_ = 0; // the history's version the file holds
};

} // namespace tessel::server
