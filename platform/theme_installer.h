#pragma once

#include <QString>

namespace tessel::platform {

// Gives a new user the themes that ship with the program: when folder holds no
// theme file ("*.thm"), every file of bundle is copied into it. A file that is
// already there is never overwritten. Returns how many files were copied.
int installBundledThemes(const QString& folder, const QString& bundle = QStringLiteral(":/themes"));

} // namespace tessel::platform
