#pragma once

#include "client/dialogs/away_robot.h"
#include "client/dialogs/modal_runner.h"
#include "client/dialogs/private_message_window.h"
#include "client/dialogs/room_list_dialog.h"
#include "client/session/outbox.h"
#include "client/session/room_change.h"
#include "client/session/session_state.h"
#include "platform/prompts.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QWidget;

namespace tessel::client {

// The client's small windows behind the tools menu and the people list:
// rooms, private messages, the away robot, the online checker, yells, actions.
class ChatDialogs : public QObject {
    Q_OBJECT

public:
    struct Services {
        platform::Prompts& prompts;
        Outbox& outbox;
        RoomChange& roomChange;
        ModalRunner runModal = tessel::client::runModal;
        int awayPeriodMs = AwayRobot::kPeriodMs;
    };

    ChatDialogs(QWidget& owner, SessionState& session, Services services,
                QObject* parent = nullptr);

    // Opens the window of a main window command (enter room, room list, away
    // robot, online checker, yell, action, private message).
    void open(int command);

    // A double click on a person: the private message window to them.
    void privateMessageTo(const std::string& nickname);
    // Brings the conversation with partner forward, or starts one when there is none.
    void showConversation(const std::string& partner);

    // The rooms of a room list reply, for the room list window when it is open.
    void listRooms(const std::vector<std::string>& rooms);

    // A line of a private conversation: into its window, opened when needed. One
    // window per person, however the letter case of the name comes.
    void deliverWhisper(const QString& title, const QString& line, const std::string& partner);

    // The window of the conversation with this title, if it is open.
    PrivateMessageWindow* conversation(const QString& title) const;
    RoomListDialog* roomList() const { return roomList_; }
    AwayRobot* awayRobot() const { return awayRobot_; }

signals:
    // The conversation with partner was brought forward to be read.
    void conversationRead(const std::string& partner);

private:
    std::string enterRoom(const std::string& room);
    std::string whisper(const std::string& nickname, const std::string& text);
    void tellError(const QString& text);

    QWidget& owner_;
    SessionState& session_;
    Services services_;
    std::string privateMessageTarget_; // as its bytes
    QPointer<RoomListDialog> roomList_;
    QPointer<AwayRobot> awayRobot_;
    // Keyed by what the partner's name looks like (protocol::nameKey).
    std::map<std::string, QPointer<PrivateMessageWindow>> conversations_;
};

} // namespace tessel::client
