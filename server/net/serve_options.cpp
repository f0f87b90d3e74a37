#include "server/net/serve_options.h"

#include "protocol/limits.h"
#include "server/net/headless_runner.h"
#include "server/net/operator_console.h"

#include <QCoreApplication>
#include <QTextStream>

namespace tessel::server {

ServeOptions::ServeOptions()
    : portOption_(QStringLiteral("port"),
                  QStringLiteral("Listen on TCP port <N> (default 6387; 0 picks a free one)."),
                  QStringLiteral("N"), QString::number(protocol::kChatPort)),
      bindOption_(QStringLiteral("bind"),
                  QStringLiteral("Listen on IPv4 address <address> only (default: all addresses)."),
                  QStringLiteral("address"), QStringLiteral("0.0.0.0")),
      maxPerAddressOption_(
          QStringLiteral("max-per-address"),
          QStringLiteral("Let one address have at most <N> connections open at once (default %1).")
              .arg(ChatRouter::kDefaultMaxPerAddress),
          QStringLiteral("N"), QString::number(ChatRouter::kDefaultMaxPerAddress)) {}

void ServeOptions::addTo(QCommandLineParser& parser) const {
    parser.addOptions({portOption_, bindOption_, maxPerAddressOption_});
}

bool ServeOptions::read(const QCommandLineParser& parser) {
    bool portOk = false;
    const uint portNumber = parser.value(portOption_).toUInt(&portOk);
    if (!portOk || portNumber > 65535) {
        QTextStream(stderr) << QCoreApplication::applicationName()
                            << ": --port needs a number from 0 to 65535" << Qt::endl;
        return false;
    }
    address = QHostAddress(parser.value(bindOption_));
    if (address.protocol() != QAbstractSocket::IPv4Protocol) {
        QTextStream(stderr) << QCoreApplication::applicationName()
                            << ": --bind needs a dotted IPv4 address" << Qt::endl;
        return false;
    }
    bool countOk = false;
    maxPerAddress = parser.value(maxPerAddressOption_).toInt(&countOk);
    if (!countOk || maxPerAddress < 1 || maxPerAddress > kSlotCount) {
        QTextStream(stderr) << QCoreApplication::applicationName()
                            << ": --max-per-address needs a number from 1 to " << kSlotCount
                            << Qt::endl;
        return false;
    }
    port = static_cast<quint16>(portNumber);
    return true;
}

QString headlessDescription() {
    return QStringLiteral(
               "Serving headless, it writes one line per event to standard output; "
               "SIGINT or\nSIGTERM send every connection the closing notice and end it.\n\n"
               "Operator commands, one per line on standard input, when headless:\n  ") +
           OperatorConsole::commands().join(QStringLiteral("\n  "));
}

int serveHeadless(const ServeOptions& options) {
    HeadlessRunner runner;
    runner.setMaxPerAddress(options.maxPerAddress);
    if (!runner.start(options.address, options.port)) {
        return 1;
    }
    return QCoreApplication::exec();
}

} // namespace tessel::server
