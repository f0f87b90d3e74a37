#pragma once

#include "server/admin/ban_keeper.h"
#include "server/net/chat_listener.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace tessel::server {

// The headless server's operator console: one typed command line, carried out
// through the same operations as the operator window, and the answer in words.
class OperatorConsole {
public:
    OperatorConsole(ChatListener& listener, BanKeeper& bans) : listener_(listener), bans_(bans) {}

    struct Answer {
        QStringList lines;
        bool failed = false; // the command was not done; lines say why
        bool stop = false;   // the operator asked the server to stop
    };

    Answer run(const QString& commandLine);

    // What "reload" does; without it the command fails.
    // Called when the operator cleared history, which is then kept at once.
    void setHistoryCleared(std::function<void()> cleared) { historyCleared_ = std::move(cleared); }
    void setReload(std::function<Answer()> reload) { reload_ = std::move(reload); }

    // One line per command, for "help" and --help.
    static QStringList commands();

private:
    QStringList who() const;
    QStringList rooms() const;
    Answer kick(const QString& nickname);
    Answer choke(const QString& nickname, bool choked);
    Answer timedChoke(const QString& arguments);
    Answer whispers(const QString& arguments);
    Answer announce(const QString& text);
    Answer clearHistory(const QString& arguments);
    Answer ban(const QString& arguments);
    QStringList bans() const;
    Answer roomEdit(const QString& arguments);

    ChatListener& listener_;
    BanKeeper& bans_;
    std::function<Answer()> reload_;
    std::function<void()> historyCleared_;
};

} // namespace tessel::server
