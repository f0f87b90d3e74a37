#pragma once

class QCoreApplication;

namespace tessel::platform {

// Shows the program in the user's language where a translation of it is
// installed (NAME_LANGUAGE.qm in the program's data folders' "translations"),
// with Qt's own texts to match; without one every text stays English.
void installTranslations(QCoreApplication& app, const char* name);

} // namespace tessel::platform
