/*
 * Declares the headless server's command-line options and turns a parsed command line, plus an
 * optional key = value configuration file, into the listen port, the listen addresses, the
 * per-address connection limit, the state folder and the control socket path. addTo must register
 * the options on the parser before it parses. read runs afterwards and fills the public fields.
 * For each setting, the command line wins when it is given, then the file, then a default.
 * serveHeadless hands the filled options to a HeadlessRunner and then runs the Qt event loop.
 */
#include "server/net/serve_options.h"

#include "protocol/limits.h"
#include "server/net/control_socket.h"
#include "server/net/headless_runner.h"
#include "server/net/operator_console.h"
#include "server/net/state_store.h"

#include <QCoreApplication>
#include <QTextStream>

namespace tessel::server {

// Each option that takes a value has a value name for --help. port and max-per-address carry a
// default text, so their value always parses even when not given. bind, config, state-directory
// and control-socket have no default and are read only when set.
ServeOptions::ServeOptions()
    : portOption_(QStringLiteral("port"),
                  QStringLiteral("Listen on TCP port <N> (default 6387; 0 picks a free one)."),
                  QStringLiteral("N"), QString::number(protocol::kChatPort)),
      bindOption_(QStringLiteral("bind"),
                  QStringLiteral("Listen on the IPv4 or IPv6 address <address> only (default: "
                                 "every IPv4 and IPv6 address)."),
                  QStringLiteral("address")),
      maxPerAddressOption_(
          QStringLiteral("max-per-address"),
          QStringLiteral("Let one address have at most <N> connections open at once (default %1).")
              .arg(ChatRouter::kDefaultMaxPerAddress),
          QStringLiteral("N"), QString::number(ChatRouter::kDefaultMaxPerAddress)),
      configOption_(QStringLiteral("config"),
                    QStringLiteral("Read the configuration from <file> (key = value lines; the "
                                   "command line's options win). SIGHUP reads it again."),
                    QStringLiteral("file")),
      stateDirectoryOption_(QStringLiteral("state-directory"),
                            QStringLiteral("Keep the rooms the operator makes and the bans in "
                                           "<folder> (default: the service's state directory, "
                                           "else ~/.local/state/tesselserver)."),
                            QStringLiteral("folder")),
      controlOption_(QStringLiteral("control-socket"),
                     QStringLiteral("Answer tesselctl at the Unix socket <path> (default: the "
                                    "service's runtime directory, else "
                                    "$XDG_RUNTIME_DIR/tesselserver/control)."),
                     QStringLiteral("path")) {}

// This must run before the parser parses, or read finds none of these options set.
void ServeOptions::addTo(QCommandLineParser& parser) const {
    parser.addOptions({portOption_, bindOption_, maxPerAddressOption_, configOption_,
                       stateDirectoryOption_, controlOption_});
}

bool ServeOptions::read(const QCommandLineParser& parser) {
    // Writes the application name and the reason to standard error and yields false, so each
    // refusal below is a single return.
    const auto refuse = [](const QString& why) {
        QTextStream(stderr) << QCoreApplication::applicationName() << ": " << why << Qt::endl;
        return false;
    };
    // The file is read first so its values are there as fallbacks for the options below. A file
    // that cannot be read or understood stops the whole read with readServerConfig's message.
    if (parser.isSet(configOption_)) {
        configPath = parser.value(configOption_);
        auto read = readServerConfig(configPath);
        if (const auto* error = std::get_if<QString>(&read)) {
            return refuse(*error);
        }
        config = std::get<ServerConfig>(std::move(read));
    }
    // What the command line says wins over the file, and the file over the defaults.
    bool portOk = false;
    // The text is the given value or the kChatPort default, and it is checked even when the file's
    // port wins later. toUInt accepts 70000, so the upper bound is checked here. 0 passes, and it
    // asks for a free port.
    const uint portNumber = parser.value(portOption_).toUInt(&portOk);
    if (!portOk || portNumber > 65535) {
        return refuse(QStringLiteral("--port needs a number from 0 to 65535"));
    }
    // The file's port wins only when --port is absent and the file names one. Otherwise the parsed
    // number is used, which the check above keeps within quint16.
    port =
        !parser.isSet(portOption_) && config.port ? *config.port : static_cast<quint16>(portNumber);
    if (parser.isSet(bindOption_)) {
        // QHostAddress parses IPv4 and IPv6 text. Anything else, such as a host name, gives a null
        // address.
        const QHostAddress address(parser.value(bindOption_));
        if (address.isNull()) {
            return refuse(QStringLiteral("--bind needs an IPv4 address (192.168.1.5) or an IPv6 "
                                         "address (2001:db8::5)"));
        }
        addresses = {address};
    } else if (config.binds.empty()) {
        addresses = {QHostAddress(QHostAddress::Any)};
    } else {
        addresses = config.binds;
    }
    bool countOk = false;
    // Both a given value and the ChatRouter::kDefaultMaxPerAddress default pass through the same 1
    // to kSlotCount check.
    maxPerAddress = parser.value(maxPerAddressOption_).toInt(&countOk);
    if (!countOk || maxPerAddress < 1 || maxPerAddress > kSlotCount) {
        return refuse(
            QStringLiteral("--max-per-address needs a number from 1 to %1").arg(kSlotCount));
    }
    // value_or's argument is computed before the call, so StateStore::defaultDirectory() runs even
    // when the file names a folder.
    stateDirectory = parser.isSet(stateDirectoryOption_)
                         ? parser.value(stateDirectoryOption_)
                         : config.stateDirectory.value_or(StateStore::defaultDirectory());
    controlPath =
        parser.isSet(controlOption_) ? parser.value(controlOption_) : ControlSocket::defaultPath();
    // This records whether the command line set the limit. Only when it did not does the file's
    // limit replace the default checked above.
    maxPerAddressGiven = parser.isSet(maxPerAddressOption_);
    if (!maxPerAddressGiven && config.maxPerAddress) {
        maxPerAddress = *config.maxPerAddress;
    }
    return true;
}

// The literal ends with the first two-space indent, and the join puts a newline and two spaces
// between commands, so each command sits on its own indented line.
QString headlessDescription() {
    return QStringLiteral(
               "Serving headless, it writes one line per event to standard output; "
               "SIGINT or\nSIGTERM send every connection the closing notice and end it.\n\n"
               "Operator commands, one per line on standard input, when headless:\n  ") +
           OperatorConsole::commands().join(QStringLiteral("\n  "));
}

// The runner lives on this stack frame, so it stays alive for the whole event loop. If start
// fails, the result is 1 without entering the loop. Otherwise it is whatever exit code quits the
// application.
int serveHeadless(const ServeOptions& options) {
    HeadlessRunner runner;
    runner.configure(options);
    if (!runner.start(options.addresses, options.port)) {
        return 1;
    }
    return QCoreApplication::exec();
}

} // namespace tessel::server
