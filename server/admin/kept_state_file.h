#pragma once

#include "server/admin/ban_list.h"
#include "server/core/operator_controls.h"

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessel::server {

// What the server keeps across a restart: the rooms the operator made and the
// bans, in one file of its state directory, written whole or not at all.
class KeptStateFile {
public:
    explicit KeptStateFile(QString directory) : directory_(std::move(directory)) {}

    struct State {
        std::vector<std::string> rooms;
        std::vector<Ban> bans;
        // The operator's controls: where private messages are off, who is
        // choked until when (seconds since 1970, 0 until lifted) and why, the
        // announcement.
        bool whispersOffEverywhere = false;
        std::set<std::string> whispersOffIn;
        std::map<std::string, OperatorControls::Choke> chokes;
        std::optional<OperatorControls::Announcement> announcement;
        bool operator==(const State&) const = default;
    };

    struct Loaded {
        State state;
        // What went wrong, for the log: a file that could not be read whole is
        // moved aside, and what could be read of it is kept.
        QStringList warnings;
    };

    Loaded load() const;
    // False, with why, when the file could not be written; the old one then stays.
    bool save(const State& state, QString& error) const;

    QString filePath() const;

    // Where a server keeps its state: the service's state directory, else
    // $XDG_STATE_HOME/tesselserver (~/.local/state/tesselserver).
    static QString defaultDirectory();

private:
    QString directory_;
};

} // namespace tessel::server
