#pragma once

#include "client/session/chat_connection.h"
#include "client/session/chat_view.h"
#include "client/session/notification_policy.h"
#include "client/session/outbox.h"
#include "client/session/receive_effects.h"
#include "client/session/room_change.h"
#include "client/session/session_state.h"
#include "platform/desktop_notifier.h"
#include "platform/prompts.h"
#include "platform/sound_player.h"

#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <set>

namespace tessel::client {

// Runs a signed-on session in the window that shows it: every message read from
// the server is interpreted and its effects carried out in order, and what the
// user types is composed and sent. A box, or the room list's pause, holds
// reading until it is over.
class SessionController : public QObject {
    Q_OBJECT

public:
    SessionController(ChatView& view, SessionState& session, ChatConnection& connection,
                      Outbox& outbox, RoomChange& roomChange, platform::Prompts& prompts,
                      platform::SoundPlayer& sounds, std::function<int()> rollDie,
                      QObject* parent = nullptr);

    // The connection is up: show it and send the login request.
    void signedOn();

    // Signed on again after the connection was lost: the login request, then the
    // way back into the room the user was in.
    void signedOnAgain();

    // A status line of this client's own in the chat view.
    void showStatus(const std::string& line);

    // Where desktop notifications go; none until one is set.
    void setNotifier(platform::Notifier* notifier);
    // The chat window is the active one: notes of lines that named the user are withdrawn.
    void chatRead();
    // The conversation with partner is being read: the note of its whisper is withdrawn.
    void conversationRead(const std::string& partner);

    bool hasEnded() const { return ended_; }

    // Enter in the input line: what the user typed goes out.
    void sendTypedLine();

    // Called before every line the user sends, as the dice are seeded then.
    void setDiceSeeder(std::function<void()> seed) { seedDice_ = std::move(seed); }

    // Shows the notice that the server assigned another nickname; reading waits
    // until it returns. Without one, a message box says it.
    void setNicknameNotice(std::function<void(const QString& nickname)> notice) {
        nicknameNotice_ = std::move(notice);
    }

signals:
    // The server took the sign-on: it listed this user.
    void admitted();
    // The session is over, and why.
    void sessionEnded(tessel::client::SessionEnd why);
    void roomsListed(const std::vector<std::string>& rooms);
    void whisperReceived(const QString& title, const QString& line, const std::string& partner);
    // The user clicked a desktop note: of a whisper from sender, or of a line naming the user.
    void noteOpened(bool whisper, const std::string& sender);

private:
    void received(const std::string& read, bool moreComing);
    void applyPending();
    static QString noteKey(bool whisper, const std::string& sender);
    // False when reading must wait (a timer resumes it).
    bool apply(const effects::Effect& effect);
    void notifyIfAway(const effects::Effect& effect);
    void sendLogin();
    // Whether the connection is encrypted, as a line of its own.
    void showSecurity();

    ChatView& view_;
    SessionState& session_;
    ChatConnection& connection_;
    Outbox& outbox_;
    RoomChange& roomChange_;
    platform::Prompts& prompts_;
    platform::SoundPlayer& sounds_;
    std::function<int()> rollDie_;
    std::function<void(const QString&)> nicknameNotice_;
    std::function<void()> seedDice_;
    std::deque<effects::Effect> pending_;
    NotificationPolicy notifications_;
    platform::Notifier* notifier_ = nullptr;
    std::set<QString> linesNoted_; // notes of room lines not withdrawn yet
    bool announceReconnected_ = false;
    QTimer pause_;
    bool ended_ = false;
};

} // namespace tessel::client
