// Writes the commented configuration file the server package installs, made
// from the table of settings, so the file names every setting the server takes.

#include "server/service/settings.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QTextStream>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        QTextStream(stderr) << "usage: tessel_write_settings_file FILE" << Qt::endl;
        return 2;
    }
    QSaveFile file(arguments.at(1));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(tessel::server::commentedSettingsFile().toUtf8()) < 0 || !file.commit()) {
        QTextStream(stderr) << arguments.at(1) << ": " << file.errorString() << Qt::endl;
        return 1;
    }
    return 0;
}
