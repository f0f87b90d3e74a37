/*
 * Builds one chat program and wires its parts together. The constructor's initializer list hands
 * each part the parts it leans on, and the body then connects signals between window, controller,
 * dialogs, tray and reconnector. It also installs the two user-facing judges for risky
 * connections, one shared by sign-on and reconnect. Dice rolls reach both window and controller
 * through the same roller. Outgoing messages travel from the outbox to the connection through a
 * lambda. Activation of the window marks the chat as read, and dialog commands go either to the
 * dialogs built here or to ChatDialogs.
 */
#include "client/app/chat_client.h"

#include "client/dialogs/about_dialog.h"
#include "client/dialogs/identity_box.h"
#include "client/dialogs/nickname_notice.h"
#include "client/dialogs/theme_dialog.h"
#include "client/session/dialog_lines.h"
#include "client/session/menu_commands.h"
#include "tessel/version.h"

#include <QEvent>

namespace tessel::client {

// Members are built in header order, so services_ and session_ exist before the parts that take
// them. The lambdas capture this and run only later, when a message is sent or a die is rolled.
ChatClient::ChatClient(quint16 port, Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)), dice_(services_.clock),
      outbox_(session_, [this](const std::string& message) { connection_.send(message); }),
      roomChange_(session_, outbox_),
      window_(session_, {services_.prompts, services_.sounds, [this] { return dice_.roll(); },
                         services_.chooseWaveFile, services_.openDocument}),
      controller_(window_, session_, connection_, outbox_, roomChange_, services_.prompts,
                  services_.sounds, [this] { return dice_.roll(); }),
      signOn_(connection_, port),
      dialogs_(window_, session_, {services_.prompts, outbox_, roomChange_, services_.runModal}),
      reconnector_(connection_, controller_, [this] { return session_.options.autoReconnect; }) {
    window_.setOutbox(outbox_);
    // A changed server identity is the user's to judge, in a box, on sign-on and reconnect alike.
    const IdentityJudge judge = [this](const IdentityCheck& check) {
        IdentityBox box(check, &window_);
        services_.runModal(box);
        return box.trusted();
    };
    // So is a plain sign-on to a host known to be encrypted, which may be an attack.
    const PlainJudge goPlain = [this](const QString& host) {
        return services_.prompts.ask(
            QString::fromLatin1(version::kChatTitle),
            tr("%1 has been reached encrypted before, but its encrypted port does not answer "
               "now. Someone on the network may be blocking it to read the chat.\n\nSign on "
               "without encryption?")
                .arg(host),
            platform::Prompts::Icon::Warning);
    };
    // Encrypted-only is read through a lambda at each attempt, so a changed option applies to the
    // next sign-on without rewiring.
    signOn_.setSecurity([this] { return session_.options.encryptedOnly; }, judge, goPlain);
    reconnector_.setIdentityJudge(judge);
    // When the server does not answer a room move, the window still states the room the user is
    // now in.
    connect(&roomChange_, &RoomChange::movedWithoutReply, &window_,
            [this](const std::string& room) { window_.showChatText(nowChattingIn(room)); });
    controller_.setNotifier(services_.notifier);
    // A clicked note brings the chat forward, with the whisperer's conversation.
    connect(&controller_, &SessionController::noteOpened, this,
            [this](bool whisper, const std::string& sender) {
                window_.show();
                window_.raise();
                window_.activateWindow();
                if (whisper) {
                    dialogs_.showConversation(sender);
                }
            });
    // Without this filter, eventFilter would never see the window's activation.
    window_.installEventFilter(this);
    connect(&dialogs_, &ChatDialogs::conversationRead, &controller_,
            &SessionController::conversationRead);
    window_.setTrayShown(tray_.isShown());
    connect(&window_, &MainWindow::unreadChanged, &tray_, &ChatTray::setUnread);
    // Leaving through Exit is asking for the connection to end.
    connect(&window_, &MainWindow::quitRequested, &reconnector_, &Reconnector::stop);
    // The controller decides when to reseed; the roller reseeds from the Services clock, std::time
    // unless replaced.
    controller_.setDiceSeeder([this] { dice_.seedFromClock(); });
    controller_.setNicknameNotice([this](const QString& nickname) {
        NicknameNotice notice(nickname, &window_);
        services_.runModal(notice);
    });
    connect(&controller_, &SessionController::roomsListed, &dialogs_, &ChatDialogs::listRooms);
    connect(&controller_, &SessionController::whisperReceived, &dialogs_,
            &ChatDialogs::deliverWhisper);
    connect(&window_, &MainWindow::privateMessageRequested, &dialogs_,
            &ChatDialogs::privateMessageTo);
    connect(&window_, &MainWindow::dialogRequested, this, &ChatClient::openDialog);
    connect(&window_, &MainWindow::chatLineEntered, &controller_,
            &SessionController::sendTypedLine);
}

// Activating the main window counts as reading the chat. The event is always passed on to the base
// class, never consumed here.
bool ChatClient::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == QEvent::WindowActivate) {
        controller_.chatRead();
    }
    return QObject::eventFilter(watched, event);
}

// About and theme selection are handled here as modal dialogs; every other command goes to
// ChatDialogs.
void ChatClient::openDialog(int command) {
    if (command == kAbout) {
        AboutDialog about(&window_);
        services_.runModal(about);
    } else if (command == kSelectTheme) {
        ThemeDialog themes(services_.prompts, &window_);
        // The connection lasts only as long as themes, that is, during the modal run below.
        connect(&themes, &ThemeDialog::themeApplied, &window_, [this] {
            // Shown again, the window paints itself with the new theme.
            window_.reloadTheme();
            // A hidden window stays hidden; only a visible one is cycled to repaint.
            if (window_.isVisible()) {
                window_.hide();
                window_.show();
            }
        });
        services_.runModal(themes);
    } else {
        dialogs_.open(command);
    }
}

} // namespace tessel::client
