/*
 * Installs the program's translation for the current locale and, only if that one loaded, Qt's own
 * base translation.
 */
#include "platform/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTranslator>

namespace tessel::platform {

void installTranslations(QCoreApplication& app, const char* name) {
    const QLocale locale;
    auto* own = new QTranslator(&app);
    const QStringList folders =
        QStandardPaths::locateAll(QStandardPaths::AppDataLocation, QStringLiteral("translations"),
                                  QStandardPaths::LocateDirectory);
    // Folders come in the standard-path search order, so the first one holding a matching
    // name_language file wins and the rest are not tried.
    for (const QString& folder : folders) {
        if (own->load(locale, QLatin1String(name), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(own);
            // Qt's own buttons and boxes follow only when the program itself is translated.
            auto* qt = new QTranslator(&app);
            if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
                QCoreApplication::installTranslator(qt);
            }
            return;
        }
    }
    // No folder had a translation, so the unused translator is deleted.
    delete own;
}

} // namespace tessel::platform
