/*
 * Copies the help page out of the program's Qt resources into the user's base folder and leaves it
 * readable and writable by its owner only.
 */
#include "platform/help_page.h"

#include "platform/user_paths.h"

#include <QDir>
#include <QFile>

namespace tessel::platform {

QString exportHelpPage() {
    const QString folder = userBaseFolder();
    const QString path = folder + QStringLiteral("/help.html");
    QDir().mkpath(folder);
    // QFile::copy will not overwrite a file, so any earlier copy is removed first.
    QFile::remove(path);
    if (!QFile::copy(QStringLiteral(":/help/help.html"), path)) {
        return {};
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

} // namespace tessel::platform
