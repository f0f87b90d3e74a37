#include "server/service/serve_options.h"

#include "protocol/limits.h"
#include "server/admin/control_socket.h"
#include "server/admin/kept_state_file.h"
#include "server/net/chat_listener.h"
#include "server/service/announcement_keeper.h"

#include <QCoreApplication>
#include <QTextStream>

namespace tessel::server {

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
      messageSpacingOption_(
          QStringLiteral("message-spacing"),
          QStringLiteral("Leave at least <ms> milliseconds between two messages to one plain "
                         "connection, so an older client reads each alone (default %1; 0 for "
                         "none).")
              .arg(ChatListener::kDefaultMessageSpacing.count()),
          QStringLiteral("ms"), QString::number(ChatListener::kDefaultMessageSpacing.count())),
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
                     QStringLiteral("path")),
      tlsPortOption_(QStringLiteral("tls-port"),
                     QStringLiteral("Serve TLS connections on TCP port <N> (default: the port "
                                    "after the plain one, 6388; 0: no TLS port)."),
                     QStringLiteral("N")),
      tlsCertificateOption_(QStringLiteral("tls-certificate"),
                            QStringLiteral("The TLS certificate, a PEM <file> (default: a "
                                           "self-signed one the server makes and keeps in its "
                                           "state directory)."),
                            QStringLiteral("file")),
      tlsKeyOption_(QStringLiteral("tls-key"),
                    QStringLiteral("The TLS certificate's private key, a PEM <file>."),
                    QStringLiteral("file")),
      requireTlsOption_(QStringLiteral("require-tls"),
                        QStringLiteral("Serve TLS connections only: the plain port stays closed.")),
      nameOption_(QStringLiteral("name"),
                  QStringLiteral("Announce the server on the local network as <name> (default: "
                                 "Tessel Chat on HOSTNAME)."),
                  QStringLiteral("name")),
      noAnnounceOption_(QStringLiteral("no-announce"),
                        QStringLiteral("Do not announce the server on the local network.")) {}

void ServeOptions::addTo(QCommandLineParser& parser) const {
    parser.addOptions({portOption_, bindOption_, maxPerAddressOption_, messageSpacingOption_,
                       configOption_, stateDirectoryOption_, controlOption_, tlsPortOption_,
                       tlsCertificateOption_, tlsKeyOption_, requireTlsOption_, nameOption_,
                       noAnnounceOption_});
}

bool ServeOptions::read(const QCommandLineParser& parser) {
    const auto refuse = [](const QString& why) {
        QTextStream(stderr) << QCoreApplication::applicationName() << ": " << why << Qt::endl;
        return false;
    };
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
    const uint portNumber = parser.value(portOption_).toUInt(&portOk);
    if (!portOk || portNumber > 65535) {
        return refuse(QStringLiteral("--port needs a number from 0 to 65535"));
    }
    port =
        !parser.isSet(portOption_) && config.port ? *config.port : static_cast<quint16>(portNumber);
    if (parser.isSet(bindOption_)) {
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
    maxPerAddress = parser.value(maxPerAddressOption_).toInt(&countOk);
    if (!countOk || maxPerAddress < 1 || maxPerAddress > kSlotCount) {
        return refuse(
            QStringLiteral("--max-per-address needs a number from 1 to %1").arg(kSlotCount));
    }
    messageSpacingGiven = parser.isSet(messageSpacingOption_);
    messageSpacingMs = parser.value(messageSpacingOption_).toInt(&countOk);
    if (!countOk || messageSpacingMs < 0 || messageSpacingMs > 1000) {
        return refuse(QStringLiteral("--message-spacing needs milliseconds from 0 to 1000"));
    }
    if (!messageSpacingGiven && config.messageSpacingMs) {
        messageSpacingMs = *config.messageSpacingMs;
    }
    stateDirectory = parser.isSet(stateDirectoryOption_)
                         ? parser.value(stateDirectoryOption_)
                         : config.stateDirectory.value_or(KeptStateFile::defaultDirectory());
    controlPath =
        parser.isSet(controlOption_) ? parser.value(controlOption_) : ControlSocket::defaultPath();
    std::optional<quint16> tlsPortGiven = config.tlsPort;
    if (parser.isSet(tlsPortOption_)) {
        const uint number = parser.value(tlsPortOption_).toUInt(&portOk);
        if (!portOk || number > 65535) {
            return refuse(QStringLiteral("--tls-port needs a number from 0 to 65535"));
        }
        tlsPortGiven = static_cast<quint16>(number);
    }
    // By default the port after the plain one; beside a plain port picked at
    // random, one picked at random too.
    tls = tlsPortGiven.value_or(1) != 0;
    tlsPort = tlsPortGiven ? *tlsPortGiven
                           : (port == 0 || port == 65535 ? quint16{0} : quint16(port + 1));
    tlsCertificate = parser.isSet(tlsCertificateOption_)
                         ? parser.value(tlsCertificateOption_)
                         : config.tlsCertificate.value_or(QString());
    tlsKey = parser.isSet(tlsKeyOption_) ? parser.value(tlsKeyOption_)
                                         : config.tlsKey.value_or(QString());
    if (tlsCertificate.isEmpty() != tlsKey.isEmpty()) {
        return refuse(QStringLiteral("a TLS certificate needs its key, and a key its certificate "
                                     "(--tls-certificate and --tls-key)"));
    }
    requireTls = parser.isSet(requireTlsOption_) || config.requireTls.value_or(false);
    if (requireTls && !tls) {
        return refuse(QStringLiteral("--require-tls needs a TLS port; --tls-port 0 closes it"));
    }
    announce = !parser.isSet(noAnnounceOption_) && config.announce.value_or(true);
    name = parser.isSet(nameOption_) ? parser.value(nameOption_)
                                     : config.name.value_or(defaultAnnouncedName());
    if (const auto problem = announcedNameProblem(name); problem && parser.isSet(nameOption_)) {
        return refuse(QStringLiteral("--") + *problem);
    }
    maxPerAddressGiven = parser.isSet(maxPerAddressOption_);
    if (!maxPerAddressGiven && config.maxPerAddress) {
        maxPerAddress = *config.maxPerAddress;
    }
    return true;
}

} // namespace tessel::server
