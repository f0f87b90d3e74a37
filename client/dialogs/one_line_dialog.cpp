/*
 * Holds the layouts of four small one-line windows and the dialog that runs any of them. The
 * constructor builds the controls from a layout and wires button 1 to submit and button 2 to
 * reject. submit reads the edit named by editId and turns an empty line into the stored empty
 * error; otherwise it asks the action. Any error is shown in a box under the chat title, and the
 * window stays open; only a line the action accepts closes it with Accepted.
 */
#include "client/dialogs/one_line_dialog.h"

#include "tessel/version.h"

#include <QLineEdit>
#include <QPushButton>

namespace tessel::client {

using platform::ControlKind;
using platform::kNoId;

namespace {
// Shared by all four layouts below.
const QString kIcon = QStringLiteral(":/icons/100.png");
const QString kFont = QStringLiteral("Verdana");
} // namespace

const platform::DialogTemplate& roomEntryTemplate() {
    // The edit here has id 1049, which is the editId a OneLineDialog on this layout reads its text
    // from.
    static const platform::DialogTemplate dialog{
        QT_TRANSLATE_NOOP("Dialog", "Tessel Chat"),
        kFont,
        8,
        {187, 54},
        {{1, ControlKind::DefaultPushButton, QT_TRANSLATE_NOOP("Dialog", "&GO"), {120, 33, 50, 14}},
         {2, ControlKind::PushButton, QT_TRANSLATE_NOOP("Dialog", "&Cancel"), {69, 33, 50, 14}},
         {kNoId, ControlKind::Icon, kIcon, {6, 6, 20, 20}},
         {kNoId,
          ControlKind::Static,
          QT_TRANSLATE_NOOP("Dialog", "Enter name of room to create/enter"),
          {30, 6, 132, 8}},
         {1049, ControlKind::Edit, {}, {30, 16, 140, 14}, platform::NoFlags, 20}}};
    return dialog;
}

const platform::DialogTemplate& onlineCheckerTemplate() {
    // The edit here has id 1041; its buttons keep ids 1 and 2 like the other layouts, so the same
    // constructor wiring applies.
    static const platform::DialogTemplate dialog{
        QT_TRANSLATE_NOOP("Dialog", "Tessel Chat Online Checker"),
        kFont,
        8,
        {123, 52},
        {{1,
          ControlKind::DefaultPushButton,
          QT_TRANSLATE_NOOP("Dialog", "&Check"),
          {56, 32, 27, 14}},
         {2, ControlKind::PushButton, QT_TRANSLATE_NOOP("Dialog", "Cancel"), {85, 32, 27, 14}},
         {kNoId, ControlKind::Icon, kIcon, {7, 6, 18, 20}},
         {kNoId,
          ControlKind::Static,
          QT_TRANSLATE_NOOP("Dialog", "Enter User Nick to Check"),
          {29, 6, 94, 8}},
         {1041, ControlKind::Edit, {}, {29, 17, 81, 13}, platform::NoFlags, 10}}};
    return dialog;
}

// The yell and action layouts both use edit id 1061, so one editId serves both. Only their titles,
// prompt text, sizes and default button words differ.
const platform::DialogTemplate& yellTemplate() {
    static const platform::DialogTemplate dialog{
        QT_TRANSLATE_NOOP("Dialog", "Tessel Chat"),
        kFont,
        8,
        {187, 54},
        {{1,
          ControlKind::DefaultPushButton,
          QT_TRANSLATE_NOOP("Dialog", "&Yell It!"),
          {78, 34, 50, 14}},
         {2, ControlKind::PushButton, QT_TRANSLATE_NOOP("Dialog", "Cancel"), {130, 34, 50, 14}},
         {kNoId, ControlKind::Icon, kIcon, {7, 7, 20, 20}},
         {kNoId,
          ControlKind::Static,
          QT_TRANSLATE_NOOP("Dialog", "Type what you want to Yell!"),
          {34, 7, 142, 8}},
         {1061, ControlKind::Edit, {}, {33, 16, 147, 14}, platform::NoFlags, 75}}};
    return dialog;
}

const platform::DialogTemplate& actionTemplate() {
    static const platform::DialogTemplate dialog{
        QT_TRANSLATE_NOOP("Dialog", "Enter Action"),
        kFont,
        8,
        {189, 61},
        {{1,
          ControlKind::DefaultPushButton,
          QT_TRANSLATE_NOOP("Dialog", "&Do it"),
          {78, 34, 50, 14}},
         {2, ControlKind::PushButton, QT_TRANSLATE_NOOP("Dialog", "Cancel"), {130, 34, 50, 14}},
         {kNoId, ControlKind::Icon, kIcon, {7, 7, 20, 20}},
         {kNoId,
          ControlKind::Static,
          QT_TRANSLATE_NOOP("Dialog", "Type what you want to do."),
          {34, 7, 142, 8}},
         {1061, ControlKind::Edit, {}, {33, 16, 147, 14}, platform::NoFlags, 75}}};
    return dialog;
}

// Any layout passed in needs push buttons with ids 1 and 2, because the constructor connects the
// children named "1" and "2".
OneLineDialog::OneLineDialog(const platform::DialogTemplate& layout, const QString& objectName,
                             int editId, QString emptyError, Action action,
                             platform::Prompts& prompts, QWidget* parent)
    : QDialog(parent), editId_(editId), emptyError_(std::move(emptyError)),
      action_(std::move(action)), prompts_(prompts) {
    setObjectName(objectName);
    platform::buildDialog(*this, layout);
    connect(findChild<QPushButton*>(QStringLiteral("1")), &QPushButton::clicked, this,
            &OneLineDialog::submit);
    connect(findChild<QPushButton*>(QStringLiteral("2")), &QPushButton::clicked, this,
            &QDialog::reject);
}

void OneLineDialog::submit() {
    // The edit is found by its id as text; for example, editId 1061 looks up the child named
    // "1061".
    const QString text = findChild<QLineEdit*>(QString::number(editId_))->text();
    std::optional<QString> error;
    // An empty line never reaches the action; the caller's emptyError is shown in its place.
    if (text.isEmpty()) {
        error = emptyError_;
    } else {
        error = action_(text);
    }
    // Both kinds of error leave the dialog open with the typed text, so the user can correct it.
    // Only a nullopt from the action reaches accept.
    if (error) {
        prompts_.tell(QString::fromLatin1(version::kChatTitle), *error,
                      platform::Prompts::Icon::Error);
        return;
    }
    accept();
}

} // namespace tessel::client
