/*
 * Copies the bundled files into the user's themes folder only while that folder holds no theme,
 * and counts them. If the folder already holds any *.thm file, even one the user made, nothing is
 * copied.
 */
#include "platform/theme_installer.h"

#include <QDir>
#include <QFile>

namespace tessel::platform {

int installBundledThemes(const QString& folder, const QString& bundle) {
    QDir target(folder);
    if (!target.mkpath(QStringLiteral("."))) {
        return 0;
    }
    const QStringList themes = target.entryList({QStringLiteral("*.thm")}, QDir::Files);
    if (!themes.isEmpty()) {
        return 0;
    }
    int copied = 0;
    const QDir source(bundle);
    for (const QString& name : source.entryList(QDir::Files)) {
        const QString destination = target.filePath(name);
        // Every file of the bundle is copied, not only *.thm files. A file that is already
        // present, or one that fails to copy, is skipped and not counted.
        if (QFileInfo::exists(destination) || !QFile::copy(source.filePath(name), destination)) {
            continue;
        }
        // Files copied out of the program's resources come out read-only.
        QFile::setPermissions(destination, QFile::permissions(destination) |
                                               QFileDevice::WriteOwner | QFileDevice::ReadOwner);
        ++copied;
    }
    return copied;
}

} // namespace tessel::platform
