#include "client/dialogs/about_dialog.h"
#include "client/dialogs/chat_dialogs.h"
#include "client/dialogs/login_dialog.h"
#include "client/dialogs/nickname_notice.h"
#include "client/dialogs/theme_dialog.h"
#include "client/session/chat_connection.h"
#include "client/session/dice_roller.h"
#include "client/session/sign_on.h"
#include "client/window/chat_menus.h"
#include "client/window/main_window.h"
#include "client/window/session_controller.h"
#include "platform/font_substitutes.h"
#include "platform/help_page.h"
#include "platform/prompts.h"
#include "platform/sound_player.h"
#include "platform/theme_installer.h"
#include "platform/user_paths.h"
#include "protocol/limits.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

namespace {

void openDocument(const QString& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// Shows a newly chosen theme at once, if the window is already on screen.
void repaintShown(QWidget& window) {
    if (window.isVisible()) {
        window.hide();
        window.show();
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tesselchat"));
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Tessel Chat 6.5: the room-based chat client. It signs on to a Tessel Chat "
                       "Server on TCP port 6387."));
    parser.addHelpOption();
    const QCommandLineOption port(
        QStringLiteral("port"), QStringLiteral("Connect to TCP port <N> instead of 6387."),
        QStringLiteral("N"), QString::number(tessel::protocol::kChatPort));
    parser.addOption(port);
    parser.process(app);
    bool portOk = false;
    const uint portNumber = parser.value(port).toUInt(&portOk);
    if (!portOk || portNumber == 0 || portNumber > 65535) {
        QTextStream(stderr) << "tesselchat: --port needs a number from 1 to 65535" << Qt::endl;
        return 2;
    }

    tessel::platform::substituteDesignFonts();
    // A new user can pick a theme at once.
    tessel::platform::installBundledThemes(tessel::platform::themesFolder());

    tessel::client::SessionState session;
    tessel::client::DiceRoller dice;
    const auto rollDie = [&dice] {
        return dice.roll();
    };
    tessel::client::ChatConnection connection;
    tessel::platform::MessageBoxPrompts prompts(nullptr);
    tessel::platform::EffectSoundPlayer sounds;
    tessel::client::MainWindow* windowPointer = nullptr;
    tessel::client::MainWindow window(session, {prompts, sounds, rollDie,
                                                [&windowPointer](const QString& lastPath) {
                                                    return QFileDialog::getOpenFileName(
                                                        windowPointer, {}, lastPath,
                                                        QStringLiteral("Wav Files (*.WAV *.wav)"));
                                                },
                                                openDocument});
    windowPointer = &window;
    tessel::client::SessionController controller(window, session, connection, prompts, sounds,
                                                 rollDie);
    controller.setDiceSeeder([&dice] { dice.seedFromClock(); });
    controller.setNicknameNotice([&window](const QString& nickname) {
        tessel::client::NicknameNotice notice(nickname, &window);
        notice.exec();
    });
    QObject::connect(&window, &tessel::client::MainWindow::quitRequested, &app,
                     &QApplication::quit);
    tessel::client::ChatDialogs dialogs(
        window, session,
        {prompts, [&controller](const std::string& message) { controller.send(message); },
         [&window](const QString& text) {
             window.setChatText(text);
         }});
    QObject::connect(&controller, &tessel::client::SessionController::roomsListed, &dialogs,
                     &tessel::client::ChatDialogs::listRooms);
    QObject::connect(&controller, &tessel::client::SessionController::whisperReceived, &dialogs,
                     &tessel::client::ChatDialogs::deliverWhisper);
    QObject::connect(&window, &tessel::client::MainWindow::privateMessageRequested, &dialogs,
                     &tessel::client::ChatDialogs::privateMessageTo);
    QObject::connect(&window, &tessel::client::MainWindow::dialogRequested, &window,
                     [&window, &prompts, &dialogs](int command) {
                         if (command == tessel::client::kAbout) {
                             tessel::client::AboutDialog about(&window);
                             about.exec();
                         } else if (command == tessel::client::kSelectTheme) {
                             tessel::client::ThemeDialog themes(prompts, &window);
                             QObject::connect(&themes, &tessel::client::ThemeDialog::themeApplied,
                                              &window, [&window] { repaintShown(window); });
                             themes.exec();
                         } else {
                             dialogs.open(command);
                         }
                     });

    // Signing on comes first; the chat window shows once it is done.
    tessel::client::SignOnAttempt signOn(connection, static_cast<quint16>(portNumber));
    tessel::client::LoginDialog login(
        session, signOn, {prompts, sounds, tessel::client::runModal, [] {
                              if (const QString path = tessel::platform::exportHelpPage();
                                  !path.isEmpty()) {
                                  openDocument(path);
                              }
                          }});
    login.prepare();
    if (login.exec() != QDialog::Accepted) {
        return 0;
    }
    controller.signedOn();
    window.show();
    window.move(100, 100);
    // The start-up sound is a file at a fixed Windows system path; other systems
    // have no such file, so nothing is played here.
    return QApplication::exec();
}
