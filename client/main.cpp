#include "client/app/chat_client.h"
#include "client/dialogs/login_dialog.h"
#include "platform/desktop_notifier.h"
#include "platform/font_substitutes.h"
#include "platform/help_page.h"
#include "platform/theme_installer.h"
#include "platform/user_paths.h"
#include "protocol/limits.h"
#include "tessel/version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

namespace {

void openDocument(const QUrl& page) {
    QDesktopServices::openUrl(page);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tesselchat"));
    QApplication::setApplicationVersion(QLatin1String(tessel::version::kVersion));
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("%1: the room-based chat client. It signs on to a Tessel Chat Server on "
                       "TCP port 6387.")
            .arg(QLatin1String(tessel::version::kChatTitle)));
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

    tessel::platform::MessageBoxPrompts prompts(nullptr);
    tessel::platform::EffectSoundPlayer sounds;
    tessel::platform::DesktopNotifier notifier;
    QWidget* owner = nullptr;
    tessel::client::ChatClient client(
        static_cast<quint16>(portNumber),
        {prompts, sounds,
         [&owner](const QString& lastPath) {
             return QFileDialog::getOpenFileName(owner, {}, lastPath,
                                                 QStringLiteral("Wav Files (*.WAV *.wav)"));
         },
         openDocument, tessel::client::runModal, [] { return std::time(nullptr); }, &notifier});
    owner = &client.window();
    QObject::connect(&client.window(), &tessel::client::MainWindow::quitRequested, &app,
                     &QApplication::quit);

    // Signing on comes first; the chat window shows once it is done.
    tessel::client::LoginDialog login(
        client.session(), client.signOn(),
        {prompts, sounds, tessel::client::runModal, [] {
             if (const QString path = tessel::platform::exportHelpPage(); !path.isEmpty()) {
                 openDocument(QUrl::fromLocalFile(path));
             }
         }});
    login.prepare();
    if (login.exec() != QDialog::Accepted) {
        return 0;
    }
    client.controller().signedOn();
    client.window().show();
    client.window().move(100, 100);
    // The start-up sound is a file at a fixed Windows system path; other systems
    // have no such file, so nothing is played here.
    return QApplication::exec();
}
