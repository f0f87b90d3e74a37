#pragma once

#include "server/service/settings.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <vector>

namespace tessel::server {

// What a server is told on its command line and in its configuration file: the
// options `tesselserver` and `tesselserverd` share, one for each setting of the
// table, and --config.
class ServeOptions {
public:
    ServeOptions();

    void addTo(QCommandLineParser& parser) const;

    // False, with the reason on standard error, when an option or the file is not usable.
    bool read(const QCommandLineParser& parser);

    Settings settings;                        // the file's, then the command line's over them
    QString configPath;                       // empty without --config
    std::vector<std::string> fromCommandLine; // the settings the command line gave

private:
    QCommandLineOption configOption_;
    // One for each setting with an option, in the table's order (nullptr: none).
    std::vector<std::pair<const Setting*, QCommandLineOption>> options_;
};

} // namespace tessel::server
