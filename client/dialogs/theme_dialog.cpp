/*
 * Lists the interface themes found in the themes folder and stores the chosen one's image names in
 * the settings. The constructor fills the list with the "Theme Name" of each folder entry whose
 * name contains ".thm". apply looks the chosen name up again among the *.thm files and writes that
 * file's Background, Button-Up and Button-Down values. It then emits themeApplied and closes.
 * Nothing is written when no theme is selected or no file matches.
 */
#include "client/dialogs/theme_dialog.h"

#include "client/session/client_settings.h"
#include "platform/dialog_template.h"
#include "platform/user_paths.h"
#include "protocol/text_match.h"
#include "tessel/version.h"

#include <QDir>
#include <QListWidget>
#include <QPushButton>

namespace tessel::client {

namespace {

using platform::ControlKind;

const platform::DialogTemplate& themeTemplate() {
    static const platform::DialogTemplate dialog{
        QT_TRANSLATE_NOOP("Dialog", "Personalize Tessel Chat"),
        QStringLiteral("Verdana"),
        8,
        {187, 58},
        {{1,
          ControlKind::DefaultPushButton,
          QT_TRANSLATE_NOOP("Dialog", "&Apply"),
          {113, 41, 33, 14}},
         {2, ControlKind::PushButton, QT_TRANSLATE_NOOP("Dialog", "&Cancel"), {148, 41, 32, 14}},
         {platform::kNoId, ControlKind::Icon, QStringLiteral(":/icons/100.png"), {5, 4, 20, 20}},
         {1059, ControlKind::ListBox, {}, {28, 6, 152, 32}, platform::Sorted}}};
    return dialog;
}

// Entries of the themes folder sorted by name without regard to case, as the
// folder listing gives them.
QStringList folderEntries(const QStringList& patterns, QDir::Filters filters) {
    // Paths are built as themesFolder() plus an entry name with no separator added, so the folder
    // string must end in one.
    return QDir(platform::themesFolder())
        .entryList(patterns, filters, QDir::Name | QDir::IgnoreCase);
}

} // namespace

// The folder is read once here; themes added while the dialog is open do not appear until it is
// built again.
ThemeDialog::ThemeDialog(platform::Prompts& prompts, QWidget* parent)
    : QDialog(parent), prompts_(prompts) {
    setObjectName(QStringLiteral("10014"));
    platform::buildDialog(*this, themeTemplate());
    auto* names = findChild<QListWidget*>(QStringLiteral("1059"));
    names->setAccessibleName(tr("Themes"));
    // The folder is read by its full path; the program's current folder stays as it is.
    for (const QString& entry : folderEntries({}, QDir::Files | QDir::Dirs | QDir::Hidden |
                                                      QDir::System | QDir::NoDotAndDotDot)) {
        // This test is wider than apply's *.thm file listing: it matches ".thm" anywhere in the
        // name in any case, and it includes folders, hidden and system entries. A listed name that
        // apply cannot find ends in its not-found message.
        if (entry.contains(QStringLiteral(".thm"), Qt::CaseInsensitive)) {
            names->addItem(
                readThemeKey(platform::themesFolder() + entry, QStringLiteral("Theme Name")));
        }
    }
    connect(findChild<QPushButton*>(QStringLiteral("1")), &QPushButton::clicked, this,
            &ThemeDialog::apply);
    connect(findChild<QPushButton*>(QStringLiteral("2")), &QPushButton::clicked, this,
            &QDialog::reject);
}

void ThemeDialog::apply() {
    const QString caption = QString::fromLatin1(version::kChatTitle);
    const QListWidgetItem* selected =
        findChild<QListWidget*>(QStringLiteral("1059"))->currentItem();
    if (selected == nullptr || !selected->isSelected()) {
        prompts_.tell(caption, tr("Please select a theme name to apply."),
                      platform::Prompts::Icon::Error);
        return;
    }
    // The shown text is the name read from a theme file, and it becomes the search text for the
    // loop below.
    const std::string chosen = selected->text().toStdString();
    QString background;
    QString buttonUp;
    QString buttonDown;
    bool found = false;
    // Among several matching files the one whose name sorts last wins.
    for (const QString& file : folderEntries({QStringLiteral("*.thm")}, QDir::Files)) {
        const QString path = platform::themesFolder() + file;
        // A file counts as a match when TextContains returns nonzero for its Theme Name and the
        // chosen text.
        if (protocol::TextContains(readThemeKey(path, QStringLiteral("Theme Name")).toStdString(),
                                   chosen) != 0) {
            background = readThemeKey(path, QStringLiteral("Background"));
            buttonUp = readThemeKey(path, QStringLiteral("Button-Up"));
            buttonDown = readThemeKey(path, QStringLiteral("Button-Down"));
            found = true;
        }
    }
    if (!found) {
        // Writing now would store another theme's names or none at all.
        prompts_.tell(caption,
                      tr("The theme \"%1\" could not be found in the themes folder any "
                         "more; nothing was changed.")
                          .arg(selected->text()),
                      platform::Prompts::Icon::Error);
        return;
    }
    // The three values always come from the same matching file, and they are written only after a
    // match was found.
    writeSetting(kBackgroundKey, background);
    writeSetting(kButtonUpKey, buttonUp);
    writeSetting(kButtonDownKey, buttonDown);
    prompts_.tell(caption,
                  tr("Interface Theme settings have been saved and will be applied "
                     "immediately."),
                  platform::Prompts::Icon::Warning);
    // Emitted after the settings are written, so a receiver that reads them gets the new names.
    emit themeApplied();
    accept();
}

} // namespace tessel::client
