#pragma once

#include <QString>

// The client's settings file and theme files: which keys exist and where the
// theme bitmaps are found.
namespace tessel::client {

inline const QString kSettingsSection = QStringLiteral("Tessel Chat 6.5");
inline const QString kThemeSection = QStringLiteral("Tessel Chat 6.5 Theme");

inline const QString kRanOnceKey = QStringLiteral("RanOnce");
inline const QString kBackgroundKey = QStringLiteral("Theme Bitmap Background");
inline const QString kButtonUpKey = QStringLiteral("Theme Bitmap Button-Up");
inline const QString kButtonDownKey = QStringLiteral("Theme Bitmap Button-Down");
inline const QString kCharacterKey = QStringLiteral("Character");
inline const QString kAutoReconnectKey = QStringLiteral("Auto Reconnect");
inline const QString kDesktopNotificationsKey = QStringLiteral("Desktop Notifications");
inline const QString kEncryptedOnlyKey = QStringLiteral("Encrypted Only");
inline const QString kKeepInTrayKey = QStringLiteral("Keep in Tray");
inline const QString kKeepChatHistoryKey = QStringLiteral("Keep Chat History");
inline const QString kShowTimesKey = QStringLiteral("Show Times");
// A host's TLS identity as first seen, the fingerprint after this and the host's name.
inline const QString kIdentityKeyPrefix = QStringLiteral("Identity of ");

// An on/off key: "FALSE" is off, "TRUE" on, anything else (or nothing) byDefault.
bool readSwitch(const QString& key, bool byDefault = true);
void writeSwitch(const QString& key, bool on);

// A key of the settings file, "" when missing.
QString readSetting(const QString& key);
void writeSetting(const QString& key, const QString& value);

// A key of a theme file ("Theme Name", "Background", "Button-Up", "Button-Down").
QString readThemeKey(const QString& themeFilePath, const QString& key);

// The themes folder followed directly by a stored bitmap name.
QString themeBitmapPath(const QString& storedName);

} // namespace tessel::client
