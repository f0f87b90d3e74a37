/*
 * Declares ChatClient, which owns every part of one chat program by value and hands each out by
 * reference. It also declares Services, the platform hooks the client needs from outside.
 */
#pragma once

#include "client/app/reconnector.h"
#include "client/dialogs/chat_dialogs.h"
#include "client/dialogs/modal_runner.h"
#include "client/session/chat_connection.h"
#include "client/session/dice_roller.h"
#include "client/session/session_controller.h"
#include "client/session/session_state.h"
#include "client/session/sign_on.h"
#include "client/window/chat_tray.h"
#include "client/window/main_window.h"
#include "platform/prompts.h"
#include "platform/sound_player.h"

#include <QObject>
#include <functional>

namespace tessel::client {

// One user's chat program put together: the session, its connection, the main
// window, what carries out the server's messages, the sign-on and the small
// windows, wired to each other.
class ChatClient : public QObject {
    Q_OBJECT

public:
    // Prompts and sounds are references, so those objects must outlive the client. Modal running
    // and the dice clock have defaults that callers may override.
    struct Services {
        platform::Prompts& prompts;
        platform::SoundPlayer& sounds;
        std::function<QString(const QString& lastPath)> chooseWaveFile;
        std::function<void(const QUrl& page)> openDocument;
        ModalRunner runModal = tessel::client::runModal;
        DiceRoller::Clock clock = [] {
            return std::time(nullptr);
        };
        // Where desktop notifications go; none when nothing is given.
        platform::Notifier* notifier = nullptr;
    };

    ChatClient(quint16 port, Services services, QObject* parent = nullptr);

    // The references stay valid for as long as the client lives, since each names an owned member.
    SessionState& session() { return session_; }
    ChatConnection& connection() { return connection_; }
    Outbox& outbox() { return outbox_; }
    RoomChange& roomChange() { return roomChange_; }
    MainWindow& window() { return window_; }
    SessionController& controller() { return controller_; }
    SignOnAttempt& signOn() { return signOn_; }
    ChatDialogs& dialogs() { return dialogs_; }
    Reconnector& reconnector() { return reconnector_; }
    ChatTray& tray() { return tray_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openDialog(int command);

    // Declaration order is construction order. The constructor passes earlier members into later
    // ones, so moving one below a member that uses it hands over an unbuilt object.
    Services services_;
    SessionState session_;
    DiceRoller dice_;
    ChatConnection connection_;
    Outbox outbox_;
    RoomChange roomChange_;
    MainWindow window_;
    SessionController controller_;
    SignOnAttempt signOn_;
    ChatDialogs dialogs_;
    Reconnector reconnector_;
    // Built last, from window_, which is already constructed by this point.
    ChatTray tray_{window_};
};

} // namespace tessel::client
