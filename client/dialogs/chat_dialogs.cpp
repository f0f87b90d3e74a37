/*
 * Opens and tracks the chat's secondary windows for a main window command. Enter room, online
 * checker, yell, action and private message run as modal one-line dialogs through
 * services_.runModal. Each hands the typed text to Outbox or RoomChange and turns a refusal string
 * into an error shown in the dialog. The room list and the away robot are single modeless windows
 * kept in QPointers, which Qt clears when the window deletes itself on close, so the next command
 * builds a fresh one. Private conversations get one window each, found by the folded name key of
 * the partner.
 */
#include "client/dialogs/chat_dialogs.h"

#include "client/dialogs/one_line_dialog.h"
#include "client/dialogs/private_message_window.h"
#include "client/dialogs/room_list_dialog.h"
#include "client/session/dialog_lines.h"
#include "client/session/menu_commands.h"
#include "client/session/wire_names.h"
#include "protocol/name_key.h"
#include "protocol/text_encoding.h"
#include "tessel/version.h"

#include <QWidget>

namespace tessel::client {

namespace {

// A line read from an edit: at most 255 bytes, as the client reads every edit.
std::string editText(const QString& text) {
    // Every edit's text passes through here before it is sent, so the same 255-byte cut applies to
    // rooms, nicknames, yells, actions and away reasons.
    return std::string(protocol::cutUtf8(text.toStdString(), 255));
}

} // namespace

ChatDialogs::ChatDialogs(QWidget& owner, SessionState& session, Services services, QObject* parent)
    : QObject(parent), owner_(owner), session_(session), services_(std::move(services)) {}

void ChatDialogs::tellError(const QString& text) {
    services_.prompts.tell(QString::fromLatin1(version::kChatTitle), text,
                           platform::Prompts::Icon::Error);
}

std::string ChatDialogs::enterRoom(const std::string& room) {
    return services_.roomChange.request(room);
}

std::string ChatDialogs::whisper(const std::string& nickname, const std::string& text) {
    return services_.outbox.whisper(nickname, text);
}

void ChatDialogs::open(int command) {
    switch (command) {
    case kEnterNewRoom: {
        OneLineDialog dialog(
            roomEntryTemplate(), QStringLiteral("10008"), 1049,
            tr("error: please enter in a room name."),
            [this](const QString& text) -> std::optional<QString> {
                const std::string error = enterRoom(editText(text));
                // An empty error string means the room change was accepted; any other text goes
                // back to the dialog as its error.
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
            tr("error: please enter in a nick to check."),
            [this](const QString& text) {
                services_.outbox.onlineQuery(editText(text));
                // Nothing is ever refused here: the lambda always returns an empty optional after
                // sending the query.
                return std::optional<QString>();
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
            tr("error: please enter in something to yell."),
            [this, yell](const QString& text) -> std::optional<QString> {
                const std::string said = editText(text);
                const std::string refused =
                    yell ? services_.outbox.yell(said) : services_.outbox.action(said);
                if (refused.empty()) {
                    return std::nullopt;
                }
                return QString::fromStdString(refused);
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
                    // The reason goes back through QString so that it is cut like any other edit's
                    // text before the away line is composed.
                    return services_.outbox.awayLine(editText(QString::fromStdString(reason)));
                },
                [this](const std::string& line) { services_.outbox.say(line); },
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
                // The nickname the dialog hands back is turned into its wire form together with
                // the stored target, while the window itself showed the shownName of that target.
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

void ChatDialogs::showConversation(const std::string& partner) {
    const auto found = conversations_.find(protocol::nameKey(partner).folded);
    // A null QPointer means the window was closed and deleted. Its map entry stays until the next
    // deliverWhisper for that name overwrites it.
    if (found == conversations_.end() || !found->second) {
        // Closed since: a new conversation starts as the tool starts one.
        privateMessageTo(partner);
        return;
    }
    found->second->show();
    found->second->raise();
    found->second->activateWindow();
}

void ChatDialogs::listRooms(const std::vector<std::string>& rooms) {
    if (roomList_ != nullptr && roomList_->isVisible()) {
        // A reply that arrives while the list is closed or hidden is dropped.
        roomList_->addRooms(rooms);
    }
}

PrivateMessageWindow* ChatDialogs::conversation(const QString& title) const {
    for (const auto& [key, window] : conversations_) {
        // The windows are scanned in key order, and the first open window with an exactly equal
        // title wins.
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
        // An existing window only gets the new line; the title passed in for it is ignored.
        found->second->addLine(line);
        return;
    }
    auto* window = new PrivateMessageWindow(
        title, line, partner,
        [this](const std::string& peer, const std::string& text) { return whisper(peer, text); },
        services_.prompts, &owner_);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // read is forwarded as this object's conversationRead, so listeners need not know about each
    // window.
    connect(window, &PrivateMessageWindow::read, this, &ChatDialogs::conversationRead);
    conversations_[key] = window;
    // The window is placed 10 pixels right and down of the owner's top-left corner, in screen
    // coordinates.
    window->move(owner_.mapToGlobal(QPoint(10, 10)));
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace tessel::client
