#pragma once

#include <QString>

// Profile (INI) files with the classic rules: sections and keys match without
// regard to letter case, a read of anything missing gives "", and a write
// replaces one key's value and leaves every other line of the file as it was.
namespace tessel::platform {

// Values longer than this are cut when read, in bytes.
inline constexpr int kMaxProfileValue = 255;

QString readProfileString(const QString& path, const QString& section, const QString& key);

// Creates the file, the section or the key as needed; false when the file
// cannot be written.
bool writeProfileString(const QString& path, const QString& section, const QString& key,
                        const QString& value);

} // namespace tessel::platform
