/*
 * Lets the user pick one of twenty character pictures from a grid of images, each with a radio
 * button below it. kCells fixes, for each character number, the picture resource, the radio id and
 * their positions. characterTemplate adds one picture and one radio per cell after the fixed
 * buttons and caption. The constructor loads the stored number from the settings and checks the
 * matching button. accept writes the checked number back and reloads the caller's string, which
 * the dialog holds by reference, so that string must outlive the dialog.
 */
#include "client/dialogs/character_dialog.h"

#include "client/session/client_settings.h"
#include "platform/dialog_template.h"

#include <QPushButton>
#include <QRadioButton>
#include <array>

namespace tessel::client {

namespace {

using platform::ControlKind;

// One grid cell. picture is the number in the image's resource name and radioId is the control id
// of its button. icon and radio are the top-left corners of the 20 by 20 picture and the 10 by 8
// button.
struct Cell {
    int picture;
    QPoint icon;
    int radioId;
    QPoint radio;
};

// Reading order of the grid: the character number is the position in this table.
constexpr std::array<Cell, 20> kCells = {{
    {1000, {14, 30}, 1040, {19, 55}},     {1001, {39, 30}, 1024, {44, 55}},
    {1005, {64, 30}, 3, {69, 55}},        {1002, {89, 30}, 1036, {94, 55}},
    {1006, {119, 30}, 1037, {119, 55}},   {1003, {14, 70}, 1021, {19, 95}},
    {1004, {39, 70}, 1025, {44, 95}},     {1007, {64, 70}, 1035, {69, 95}},
    {1011, {89, 70}, 1023, {94, 95}},     {1012, {114, 70}, 1027, {119, 95}},
    {1009, {14, 110}, 1022, {19, 135}},   {1008, {39, 110}, 1026, {44, 135}},
    {1010, {64, 110}, 1038, {69, 135}},   {1013, {89, 110}, 1039, {94, 135}},
    {1018, {114, 110}, 1032, {119, 135}}, {1014, {14, 150}, 1028, {18, 175}},
    {1016, {39, 150}, 1029, {43, 175}},   {1015, {64, 150}, 1031, {69, 175}},
    {1017, {89, 150}, 1034, {94, 175}},   {1019, {114, 150}, 1033, {118, 175}},
}};

platform::DialogTemplate characterTemplate() {
    platform::DialogTemplate dialog{
        QT_TRANSLATE_NOOP("Dialog", "Choose Chat Character"),
        QStringLiteral("Verdana"),
        8,
        {143, 221},
        {{1, ControlKind::DefaultPushButton, QT_TRANSLATE_NOOP("Dialog", "&Ok"), {75, 190, 50, 14}},
         {2, ControlKind::PushButton, QT_TRANSLATE_NOOP("Dialog", "&Cancel"), {20, 190, 50, 14}},
         {1004,
          ControlKind::CentredStatic,
          QStringLiteral("Choose a Character Image. This image will appear above your chat nick "
                         "in the people list."),
          {4, 0, 135, 25}}}};
    for (const auto& cell : kCells) {
        dialog.controls.push_back({platform::kNoId, ControlKind::Picture,
                                   QStringLiteral(":/characters/%1.png").arg(cell.picture),
                                   QRect(cell.icon, QSize(20, 20))});
        dialog.controls.push_back(
            {cell.radioId, ControlKind::RadioButton, {}, QRect(cell.radio, QSize(10, 8))});
    }
    return dialog;
}

} // namespace

int CharacterDialog::radioIdOf(int characterNumber) {
    // Character numbers count from 1 and table positions from 0: character 12 reads kCells[11] and
    // gives radio id 1026. Only the numbers 1 to 20 fall inside the table.
    return kCells[static_cast<std::size_t>(characterNumber - 1)].radioId;
}

CharacterDialog::CharacterDialog(std::string& characterNumber, QWidget* parent)
    : QDialog(parent), characterNumber_(characterNumber) {
    setObjectName(QStringLiteral("10005"));
    const auto layout = characterTemplate();
    platform::buildDialog(*this, layout);
    // Several radio buttons may be checked when the stored value is not a
    // plain number, so they are set one by one before they act as a group.
    QList<QRadioButton*> radios = findChildren<QRadioButton*>();
    for (auto* radio : radios) {
        radio->setAutoExclusive(false);
    }
    characterNumber_ = readSetting(kCharacterKey).toStdString();
    const QString stored = QString::fromStdString(characterNumber_);
    // A two-character value is matched against 10 to 20, any other against 1 to 9, by substring.
    // So "12" checks only character 12's button, because 1 is never tried, and "7" checks only 7.
    const int first = stored.size() == 2 ? 10 : 1;
    const int last = stored.size() == 2 ? 20 : 9;
    for (int number = first; number <= last; ++number) {
        if (stored.contains(QString::number(number), Qt::CaseInsensitive)) {
            findChild<QRadioButton*>(QString::number(radioIdOf(number)))->setChecked(true);
        }
    }
    for (auto* radio : radios) {
        radio->setAutoExclusive(true);
    }
    // The pictures say who each button chooses; a screen reader needs words.
    for (int number = 1; number <= 20; ++number) {
        findChild<QRadioButton*>(QString::number(radioIdOf(number)))
            ->setAccessibleName(tr("Character %1").arg(number));
    }
    connect(findChild<QPushButton*>(QStringLiteral("1")), &QPushButton::clicked, this,
            &CharacterDialog::accept);
    connect(findChild<QPushButton*>(QStringLiteral("2")), &QPushButton::clicked, this,
            &QDialog::reject);
}

void CharacterDialog::accept() {
    for (int number = 1; number <= 20; ++number) {
        if (findChild<QRadioButton*>(QString::number(radioIdOf(number)))->isChecked()) {
            // With the buttons exclusive again, at most one is checked; if none is, the setting
            // keeps its old value.
            writeSetting(kCharacterKey, QString::number(number));
        }
    }
    // The value is read back from the settings rather than taken from the loop, so the caller's
    // string matches what was stored.
    characterNumber_ = readSetting(kCharacterKey).toStdString();
    QDialog::accept();
}

} // namespace tessel::client
