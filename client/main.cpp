#include "client/app/chat_client.h"
#include "client/dialogs/login_dialog.h"
#include "platform/avahi_browser.h"
#include "platform/chat_service.h"
#include "platform/desktop_notifier.h"
#include "platform/font_substitutes.h"
#include "platform/help_page.h"
#include "platform/theme_installer.h"
#include "platform/translations.h"
#include "platform/user_paths.h"
#include "protocol/limits.h"
#include "tessel/version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>
#include <cstring>
#include <optional>

namespace {

void openDocument(const QUrl& page) {
    QDesktopServices::openUrl(page);
}

// The port to sign on to; nothing, with the reason on standard error, when the
// command line is not usable. --help and --version print and end the program.
std::optional<quint16> readCommandLine(QCoreApplication& app) {
    QCoreApplication::setApplicationName(QStringLiteral("tesselchat"));
    QCoreApplication::setApplicationVersion(QLatin1String(tessel::version::kVersion));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QCoreApplication::translate("main", "%1: the room-based chat client. It signs on to a "
                                            "Tessel Chat Server on TCP port 6387.")
            .arg(QLatin1String(tessel::version::kChatTitle)));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption port(
        QStringLiteral("port"),
        QCoreApplication::translate("main", "Connect to TCP port <N> instead of 6387."),
        QStringLiteral("N"), QString::number(tessel::protocol::kChatPort));
    parser.addOption(port);
    parser.process(app);
    bool portOk = false;
    const uint portNumber = parser.value(port).toUInt(&portOk);
    if (!portOk || portNumber == 0 || portNumber > 65535) {
        QTextStream(stderr) << QCoreApplication::translate(
                                   "main", "tesselchat: --port needs a number from 1 to 65535")
                            << Qt::endl;
        return std::nullopt;
    }
    return static_cast<quint16>(portNumber);
}

bool onlyAsksForText(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"--help", "-h", "--help-all", "-?", "--version", "-v"}) {
            if (std::strcmp(argv[i], option) == 0) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    // The help and the version need no display at all.
    if (onlyAsksForText(argc, argv)) {
        QCoreApplication app(argc, argv);
        tessel::platform::installTranslations(app, "tesselchat");
        return readCommandLine(app).has_value() ? 0 : 2;
    }
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tesselchat"));
    tessel::platform::installTranslations(app, "tesselchat");
    const auto port = readCommandLine(app);
    if (!port) {
        return 2;
    }
    QApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tesselchat.TesselChat"));

    tessel::platform::substituteDesignFonts();
    // A new user can pick a theme at once.
    tessel::platform::installBundledThemes(tessel::platform::themesFolder());

    tessel::platform::MessageBoxPrompts prompts(nullptr);
    tessel::platform::EffectSoundPlayer sounds;
    tessel::platform::DesktopNotifier notifier;
    QWidget* owner = nullptr;
    tessel::client::ChatClient client(
        *port,
        {prompts, sounds,
         [&owner](const QString& lastPath) {
             return QFileDialog::getOpenFileName(
                 owner, {}, lastPath,
                 QCoreApplication::translate("main", "Wav Files (*.WAV *.wav)"));
         },
         openDocument, tessel::client::runModal, [] { return std::time(nullptr); }, &notifier});
    owner = &client.window();
    QObject::connect(&client.window(), &tessel::client::MainWindow::quitRequested, &app,
                     &QApplication::quit);

    // Servers on the local network, offered in the login window while it is open.
    tessel::platform::AvahiBrowser servers(tessel::platform::chat_service::kType);
    servers.start();

    // Signing on comes first; the chat window shows once it is done.
    tessel::client::LoginDialog login(
        client.session(), client.signOn(),
        {prompts, sounds, tessel::client::runModal,
         [] {
             if (const QString path = tessel::platform::exportHelpPage(); !path.isEmpty()) {
                 openDocument(QUrl::fromLocalFile(path));
             }
         },
         &servers});
    login.prepare();
    // The first-run guide may have set options the window has read already.
    client.window().readKeptOptions();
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
