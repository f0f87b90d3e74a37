#include "platform/user_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace tessel::platform {

QString userBaseFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tesselchat");
}

QString settingsFilePath() {
    return userBaseFolder() + QStringLiteral("/zedivad.dat");
}

QString chatLogPath() {
    // A relative XDG_STATE_HOME is to be ignored, as the base directory rules say.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(state)) {
        state = QDir::homePath() + QStringLiteral("/.local/state");
    }
    return state + QStringLiteral("/tesselchat/chat.log");
}

QString themesFolder() {
    return userBaseFolder() + QStringLiteral("/Tessel Chat/Themes/");
}

} // namespace tessel::platform
