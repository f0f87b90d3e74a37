#include "protocol/limits.h"
#include "server/net/headless_runner.h"

#include <QCommandLineParser>
#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tesselserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Tessel Chat Server: the room-based chat server for Tessel Chat clients.\n"
                       "With --headless it serves at once without a window and writes one line "
                       "per event to standard output;\nSIGINT or SIGTERM send every connection "
                       "the closing notice and end it."));
    parser.addHelpOption();
    const QCommandLineOption headless(QStringLiteral("headless"),
                                      QStringLiteral("Serve at once, without a window."));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Listen on TCP port <N> (default 6387; 0 picks "
                                                 "a free one)."),
                                  QStringLiteral("N"),
                                  QString::number(tessel::protocol::kChatPort));
    const QCommandLineOption bind(QStringLiteral("bind"),
                                  QStringLiteral("Listen on IPv4 address <address> only (default: "
                                                 "all addresses)."),
                                  QStringLiteral("address"), QStringLiteral("0.0.0.0"));
    parser.addOptions({headless, port, bind});
    parser.process(app);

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

    // The operator window is not part of this build yet, so the server always
    // serves headless.
    tessel::server::HeadlessRunner runner;
    if (!runner.start(address, static_cast<quint16>(portNumber))) {
        return 1;
    }
    return QCoreApplication::exec();
}
