#include "platform/user_paths.h"

#include <QStandardPaths>

namespace tessel::platform {

QString userBaseFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tesselchat");
}

QString settingsFilePath() {
    return userBaseFolder() + QStringLiteral("/zedivad.dat");
}

QString themesFolder() {
    return userBaseFolder() + QStringLiteral("/Tessel Chat/Themes/");
}

} // namespace tessel::platform
