#include "client/dialogs/chat_dialogs.h"

#include "client/dialogs/one_line_dialog.h"
#include "client/dialogs/private_message_window.h"
#include "client/dialogs/room_list_dialog.h"
#include "client/session/dialog_lines.h"
#include "client/session/menu_commands.h"
#include "client/session/wire_names.h"
#include "protocol/client_messages.h"
#include "protocol/name_key.h"
#include "protocol/text_encoding.h"

#include <QWidget>

namespace tessel::client {

namespace {

// A line read from an edit: at most 255 bytes, as the client reads every edit.
std::string editText(const QString& text) {
    return std::string(protocol::cutUtf8(text.toStdString(), 255));
}

} // namespace

ChatDialogs::ChatDialogs(QWidget& owner, SessionState& session, Services services, QObject* parent)
    : QObject(parent), owner_(owner), session_(session), services_(std::move(services)) {
    roomReplyWait_.setSingleShot(true);
    connect(&roomReplyWait_, &QTimer::timeout, this, &ChatDialogs::roomReplyOverdue);
}

void ChatDialogs::tellError(const QString& text) {
    services_.prompts.tell(QStringLiteral("Tessel Chat 6.5"), text, platform::Prompts::Icon::Error);
}

std::string ChatDialogs::enterRoom(const std::string& room) {
    const LineOrError request = roomChangeTo(room, session_);
    if (!request.message) {
        return request.error;
    }
    // The move happens when the server's reply lists this user in the room.
    session_.pendingRoom = room;
    services_.send(*request.message);
    roomReplyWait_.start(services_.roomReplyWaitMs);
    return {};
}

void ChatDialogs::roomReplyOverdue() {
    if (session_.pendingRoom) {
        session_.currentRoom = *session_.pendingRoom;
        session_.pendingRoom.reset();
        services_.setChatText(QString::fromStdString(nowChattingIn(session_.currentRoom)));
    }
}

std::string ChatDialogs::whisper(const std::string& nickname, const std::string& text) {
    const LineOrError line = whisperTo(nickname, text, session_);
    if (line.message) {
        services_.send(*line.message);
    }
    return line.error;
}

void ChatDialogs::open(int command) {
    const auto sendOne = [this](const std::optional<std::string>& message) {
        if (message) {
            services_.send(*message);
        }
        return std::optional<QString>();
    };
    switch (command) {
    case kEnterNewRoom: {
        OneLineDialog dialog(
            roomEntryTemplate(), QStringLiteral("10008"), 1049,
            QStringLiteral("error: please enter in a room name."),
            [this](const QString& text) -> std::optional<QString> {
                const std::string error = enterRoom(editText(text));
                return error.empty() ? std::nullopt
                                     : std::optional<QString>(QString::fromStdString(error));
            },
            services_.prompts, &owner_);
        services_.runModal(dialog);
        break;
    }
    case kOnlineChecker: {
        OneLineDialog dialog(
            onlineCheckerTemplate(), QStringLiteral("10012"), 1041,
            QStringLiteral("error: please enter in a nick to check."),
            [this, sendOne](const QString& text) {
                return sendOne(onlineQueryFor(editText(text), session_));
            },
            services_.prompts, &owner_);
        services_.runModal(dialog);
        break;
    }
    case kYell:
    case kAction: {
        const bool yell = command == kYell;
        OneLineDialog dialog(
            yell ? yellTemplate() : actionTemplate(),
            yell ? QStringLiteral("10017") : QStringLiteral("10019"), 1061,
            QStringLiteral("error: please enter in something to yell."),
            [this, sendOne, yell](const QString& text) {
                const std::string said = editText(text);
                return sendOne(yell ? protocol::composeYellNotice(session_.currentRoom,
                                                                  session_.nickname, said)
                                    : protocol::composeActionNotice(session_.currentRoom,
                                                                    session_.nickname, said));
            },
            services_.prompts, &owner_);
        services_.runModal(dialog);
        break;
    }
    case kRoomList:
        if (roomList_ == nullptr) {
            roomList_ =
                new RoomListDialog([this](const std::string& room) { return enterRoom(room); },
                                   [this](const QString& text) { tellError(text); }, &owner_);
            roomList_->setAttribute(Qt::WA_DeleteOnClose);
        }
        // Opened before the reply arrives, so every room of it lands in the list.
        roomList_->open();
        break;
    case kAwayRobot:
        if (awayRobot_ == nullptr) {
            awayRobot_ = new AwayRobot(
                [this](const std::string& reason) {
                    return protocol::composeAwayLine(session_.currentRoom, session_.nickname,
                                                     editText(QString::fromStdString(reason)))
                        .value_or(std::string());
                },
                [this](const std::string& line) {
                    if (!line.empty()) {
                        services_.send(line);
                    }
                },
                [this](const QString& text) { tellError(text); }, &owner_, services_.awayPeriodMs);
            awayRobot_->setAttribute(Qt::WA_DeleteOnClose);
        }
        // Window-modal: the chat keeps arriving while the robot is open.
        awayRobot_->open();
        break;
    case kPrivateMessage: {
        PrivateMessageDialog dialog(
            shownName(privateMessageTarget_),
            [this](const std::string& nickname, const std::string& text) {
                return whisper(wireName(QString::fromStdString(nickname), privateMessageTarget_),
                               text);
            },
            services_.prompts, &owner_);
        services_.runModal(dialog);
        break;
    }
    default:
        break;
    }
}

void ChatDialogs::privateMessageTo(const std::string& nickname) {
    privateMessageTarget_ = nickname;
    open(kPrivateMessage);
}

void ChatDialogs::listRooms(const std::vector<std::string>& rooms) {
    if (roomList_ != nullptr && roomList_->isVisible()) {
        roomList_->addRooms(rooms);
    }
}

PrivateMessageWindow* ChatDialogs::conversation(const QString& title) const {
    for (const auto& [key, window] : conversations_) {
        if (window && window->windowTitle() == title) {
            return window.data();
        }
    }
    return nullptr;
}

void ChatDialogs::deliverWhisper(const QString& title, const QString& line,
                                 const std::string& partner) {
    const std::string key = protocol::nameKey(partner).folded;
    if (const auto found = conversations_.find(key);
        found != conversations_.end() && found->second) {
        found->second->addLine(line);
        return;
    }
    auto* window = new PrivateMessageWindow(
        title, line, partner,
        [this](const std::string& peer, const std::string& text) { return whisper(peer, text); },
        services_.prompts, &owner_);
    window->setAttribute(Qt::WA_DeleteOnClose);
    conversations_[key] = window;
    window->move(owner_.mapToGlobal(QPoint(10, 10)));
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace tessel::client
