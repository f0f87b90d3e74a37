#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <vector>

class QLabel;
class QWidget;

namespace tessel::platform {

// A dialog as data: every control with its id, kind, text and rectangle in
// dialog units. One builder turns it into widgets, each named by its id.
enum class ControlKind {
    PushButton,
    DefaultPushButton,
    GroupBox,
    ListBox,
    Edit,
    Static,
    CentredStatic,
    Icon,        // a picture from the resources at its own size
    Picture,     // a picture from the resources scaled to the rectangle
    RadioButton, // the radio buttons of one dialog form one group
};

enum ControlFlag : unsigned {
    NoFlags = 0,
    Disabled = 1U << 0,
    Hidden = 1U << 1,
    HorizontalScrollBar = 1U << 2,
    Sorted = 1U << 3,
};

inline constexpr int kNoId = -1;

// Where the texts of dialog templates are translated; tables mark each text
// with QT_TRANSLATE_NOOP("Dialog", ...) so the translation tools find it.
inline constexpr const char* kTextContext = "Dialog";

struct ControlTemplate {
    int id = kNoId;
    ControlKind kind = ControlKind::Static;
    QString text;
    QRect rect; // dialog units
    unsigned flags = NoFlags;
    int textLimit = 0; // edits: most characters the user may type, 0 for none
};

struct DialogTemplate {
    QString caption;
    QString fontFamily;
    int fontPointSize = 8;
    QSize size; // dialog units
    std::vector<ControlTemplate> controls;
};

// Dialog units follow the dialog's font: an x unit is a quarter of the average
// character width, a y unit an eighth of the character height.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    DialogUnits(int averageCharWidth, int charHeight)
        : averageCharWidth_(averageCharWidth), charHeight_(charHeight) {}

    int toPixelsX(int units) const { return (units * averageCharWidth_ + 2) / 4; }
    int toPixelsY(int units) const { return (units * charHeight_ + 4) / 8; }
    QRect toPixels(const QRect& units) const;
    QSize toPixels(const QSize& units) const;

private:
    int averageCharWidth_;
    int charHeight_;
};

QFont dialogFont(const DialogTemplate& dialog);

// Gives a dialog's title or note text a bold font of family, as large as fits the
// label up to maxPixelSize: stand-in fonts often run wider than the designed one.
void setBoldTitleFont(QLabel& label, const QString& family, int maxPixelSize);

// Builds the controls of dialog inside host with their texts translated, sets
// the title of host's window, host's font and fixed size, and returns the units used. Icons show
// their pixmap from the resources.
DialogUnits buildDialog(QWidget& host, const DialogTemplate& dialog);

} // namespace tessel::platform
