/*
 * Registers Qt font substitutions for the design fonts that are not installed, so a request for
 * one falls back to the families listed for it, in order.
 */
#include "platform/font_substitutes.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace tessel::platform {

void substituteDesignFonts() {
    const struct {
        const char* family;
        QStringList standIns;
    } substitutes[] = {
        {"Verdana", {"DejaVu Sans"}},
        {"Arial", {"Liberation Sans", "DejaVu Sans"}},
        {"MS Sans Serif", {"Liberation Sans", "DejaVu Sans"}},
        {"Comic Sans MS", {"Comic Neue", "DejaVu Sans"}},
        {"Arial Black", {"DejaVu Sans"}},
    };
    const QStringList installed = QFontDatabase::families();
    for (const auto& substitute : substitutes) {
        const QString family = QString::fromLatin1(substitute.family);
        // An installed design font gets no substitutes, so the real face is used wherever it
        // exists.
        if (!installed.contains(family)) {
            QFont::insertSubstitutions(family, substitute.standIns);
        }
    }
}

} // namespace tessel::platform
