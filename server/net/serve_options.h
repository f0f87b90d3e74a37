#pragma once

#include <QCommandLineParser>
#include <QHostAddress>
#include <QString>

namespace tessel::server {

// Where a headless server listens: the --port and --bind options that
// `tesselserver --headless` and `tesselserverd` share.
class ServeOptions {
public:
    ServeOptions();

    void addTo(QCommandLineParser& parser) const;

    // False, with the reason on standard error, when an option is not usable.
    bool read(const QCommandLineParser& parser);

    QHostAddress address;
    quint16 port = 0;
    int maxPerAddress = 0;

private:
    QCommandLineOption portOption_;
    QCommandLineOption bindOption_;
    QCommandLineOption maxPerAddressOption_;
};

// What serving headless does, for --help.
QString headlessDescription();

// Serves without a window until SIGINT, SIGTERM or the console's stop; the exit code.
int serveHeadless(const ServeOptions& options);

} // namespace tessel::server
