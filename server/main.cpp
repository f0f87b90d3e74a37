#include "platform/font_substitutes.h"
#include "platform/prompts.h"
#include "platform/sound_player.h"
#include "protocol/limits.h"
#include "server/net/headless_runner.h"
#include "server/net/operator_console.h"
#include "server/window/server_window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <cstring>
#include <memory>

int main(int argc, char* argv[]) {
    bool windowless = false;
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"--headless", "--help", "-h", "--help-all", "-?"}) {
            windowless = windowless || std::strcmp(argv[i], option) == 0;
        }
    }
    // Headless serving, and the help text, need no display at all.
    const std::unique_ptr<QCoreApplication> app =
        windowless ? std::make_unique<QCoreApplication>(argc, argv)
                   : std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tesselserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral(
            "Tessel Chat Server: the room-based chat server for Tessel Chat clients.\n"
            "Without options it opens the operator window. With --headless it serves at once\n"
            "without a window and writes one line per event to standard output; SIGINT or\n"
            "SIGTERM send every connection the closing notice and end it.\n\n"
            "Operator commands, one per line on standard input, when headless:\n  ") +
        tessel::server::OperatorConsole::commands().join(QStringLiteral("\n  ")));
    parser.addHelpOption();
    const QCommandLineOption headless(QStringLiteral("headless"),
                                      QStringLiteral("Serve at once, without a window."));
    const QCommandLineOption port(
        QStringLiteral("port"),
        QStringLiteral("Listen on TCP port <N> (default 6387; 0 picks a free one)."),
        QStringLiteral("N"), QString::number(tessel::protocol::kChatPort));
    const QCommandLineOption bind(
        QStringLiteral("bind"),
        QStringLiteral("Listen on IPv4 address <address> only (default: all addresses)."),
        QStringLiteral("address"), QStringLiteral("0.0.0.0"));
    parser.addOptions({headless, port, bind});
    parser.process(*app);

    bool portOk = false;
    const uint portNumber = parser.value(port).toUInt(&portOk);
    if (!portOk || portNumber > 65535) {
        QTextStream(stderr) << "tesselserver: --port needs a number from 0 to 65535" << Qt::endl;
        return 2;
    }
    const QHostAddress address(parser.value(bind));
    if (address.protocol() != QAbstractSocket::IPv4Protocol) {
        QTextStream(stderr) << "tesselserver: --bind needs a dotted IPv4 address" << Qt::endl;
        return 2;
    }

    if (parser.isSet(headless)) {
        tessel::server::HeadlessRunner runner;
        if (!runner.start(address, static_cast<quint16>(portNumber))) {
            return 1;
        }
        return QCoreApplication::exec();
    }

    tessel::platform::substituteDesignFonts();
    tessel::platform::MessageBoxPrompts prompts(nullptr);
    tessel::platform::EffectSoundPlayer sounds;
    tessel::server::ServerWindow window(prompts, sounds, address, static_cast<quint16>(portNumber));
    window.show();
    QTimer::singleShot(0, &window, [&window] { window.offerAddress(); });
    window.exec();
    return 0;
}
