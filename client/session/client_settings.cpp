/*
 * Reads and writes keys of the settings file and of theme files, each under its own fixed section,
 * through the platform profile-file functions. It also turns a stored theme bitmap name into a
 * path.
 */
#include "client/session/client_settings.h"

#include "platform/profile_file.h"
#include "platform/user_paths.h"

#include <QDir>
#include <QFileInfo>

namespace tessel::client {

QString readSetting(const QString& key) {
    return platform::readProfileString(platform::settingsFilePath(), kSettingsSection, key);
}

void writeSetting(const QString& key, const QString& value) {
    const QString path = platform::settingsFilePath();
    // The settings folder is made first, so the first write for a new user does not fail.
    QDir().mkpath(QFileInfo(path).absolutePath());
    platform::writeProfileString(path, kSettingsSection, key, value);
}

bool readSwitch(const QString& key, bool byDefault) {
    const QString value = readSetting(key);
    if (value.compare(QStringLiteral("FALSE"), Qt::CaseInsensitive) == 0) {
        return false;
    }
    // With byDefault false, only "TRUE" in any letter case turns the switch on. With byDefault
    // true, anything but "FALSE" counts as on, so "yes" or a missing key gives true.
    return byDefault || value.compare(QStringLiteral("TRUE"), Qt::CaseInsensitive) == 0;
}

void writeSwitch(const QString& key, bool on) {
    writeSetting(key, on ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

QString readThemeKey(const QString& themeFilePath, const QString& key) {
    return platform::readProfileString(themeFilePath, kThemeSection, key);
}

// No separator is added: the name is joined to the folder string exactly as both stand.
QString themeBitmapPath(const QString& storedName) {
    return platform::themesFolder() + storedName;
}

} // namespace tessel::client
