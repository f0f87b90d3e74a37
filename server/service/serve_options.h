#pragma once

#include "server/service/server_config.h"

#include <QCommandLineParser>
#include <QHostAddress>
#include <QString>
#include <vector>

namespace tessel::server {

// Where a headless server listens: the --port and --bind options that
// `tesselserver --headless` and `tesselserverd` share.
class ServeOptions {
public:
    ServeOptions();

    void addTo(QCommandLineParser& parser) const;

    // False, with the reason on standard error, when an option is not usable.
    bool read(const QCommandLineParser& parser);

    std::vector<QHostAddress> addresses; // where to listen
    quint16 port = 0;
    int maxPerAddress = 0;
    bool maxPerAddressGiven = false;  // on the command line, which a reload keeps
    int messageSpacingMs = 0;         // between two messages to one plain connection
    bool messageSpacingGiven = false; // on the command line, which a reload keeps
    QString configPath;               // empty without --config
    QString stateDirectory;           // where rooms and bans are kept
    QString controlPath;              // the control socket tesselctl reaches
    bool tls = true;                  // a TLS port beside the plain one
    quint16 tlsPort = 0;              // 0: any free port
    QString tlsCertificate;           // both empty: a certificate of the server's own
    QString tlsKey;
    bool requireTls = false; // the plain port closed
    bool announce = true;    // on the local network
    QString name;            // announced under
    ServerConfig config;     // what the file said

private:
    QCommandLineOption portOption_;
    QCommandLineOption bindOption_;
    QCommandLineOption maxPerAddressOption_;
    QCommandLineOption messageSpacingOption_;
    QCommandLineOption configOption_;
    QCommandLineOption stateDirectoryOption_;
    QCommandLineOption controlOption_;
    QCommandLineOption tlsPortOption_;
    QCommandLineOption tlsCertificateOption_;
    QCommandLineOption tlsKeyOption_;
    QCommandLineOption requireTlsOption_;
    QCommandLineOption nameOption_;
    QCommandLineOption noAnnounceOption_;
};

} // namespace tessel::server
