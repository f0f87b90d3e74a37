/*
 * Turns a DialogTemplate into Qt widgets inside a host. buildDialog sets the host's font from the
 * template, derives DialogUnits from that font and makes one widget per control in template order,
 * placing each by converting its rectangle from dialog units to pixels. The widgets vector stays
 * index-aligned with dialog.controls. nameFieldsByTheirLabels relies on that alignment to tie each
 * edit or list box to the nearest label beside or above it. Texts are translated in the
 * kTextContext context, except pictures' texts, which are resource paths.
 */
#include "platform/dialog_template.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <optional>

namespace tessel::platform {

namespace {

int averageCharWidth(const QFont& font) {
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const QFontMetrics metrics(font);
    // The total advance over 52 letters divided by 26 is twice the mean width, and (x + 1) / 2
    // halves it rounding to nearest; e.g. a total of 377 pixels gives 377 / 26 = 14, then 15 / 2 =
    // 7.
    return (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
}

// Texts are looked up in the user's language; pictures are resource paths.
QString shownText(const ControlTemplate& control) {
    // An empty text has nothing to look up, so it is returned as is.
    if (control.kind == ControlKind::Icon || control.kind == ControlKind::Picture ||
        control.text.isEmpty()) {
        return control.text;
    }
    // Looked up by its UTF-8 bytes; where no translation exists Qt returns the source text.
    return QCoreApplication::translate(kTextContext, control.text.toUtf8().constData());
}

QWidget* makeControl(const ControlTemplate& control, QWidget& host) {
    const QString text = shownText(control);
    switch (control.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton: {
        auto* button = new QPushButton(text, &host);
        button->setDefault(control.kind == ControlKind::DefaultPushButton);
        // Without auto-default, a focused button does not take over Enter, so only the
        // DefaultPushButton answers it.
        button->setAutoDefault(false);
        return button;
    }
    case ControlKind::GroupBox:
        return new QGroupBox(text, &host);
    case ControlKind::ListBox: {
        auto* list = new QListWidget(&host);
        list->setSortingEnabled((control.flags & Sorted) != 0);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        list->setHorizontalScrollBarPolicy((control.flags & HorizontalScrollBar) != 0
                                               ? Qt::ScrollBarAlwaysOn
                                               : Qt::ScrollBarAlwaysOff);
        // Long lines scroll sideways instead of being cut short with an ellipsis.
        list->setTextElideMode(Qt::ElideNone);
        // Uniform sizes let the list skip measuring every row; with a horizontal scroll bar they
        // are off, so the widest line sets how far the list can scroll.
        list->setUniformItemSizes((control.flags & HorizontalScrollBar) == 0);
        return list;
    }
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(text, &host);
        // A limit of 0 leaves QLineEdit's own maximum in place.
        if (control.textLimit > 0) {
            edit->setMaxLength(control.textLimit);
        }
        return edit;
    }
    case ControlKind::Static:
    case ControlKind::CentredStatic: {
        auto* label = new QLabel(text, &host);
        label->setWordWrap(true);
        label->setAlignment(
            Qt::AlignTop |
            (control.kind == ControlKind::CentredStatic ? Qt::AlignHCenter : Qt::AlignLeft));
        return label;
    }
    case ControlKind::Icon:
    case ControlKind::Picture: {
        auto* label = new QLabel(&host);
        label->setPixmap(QPixmap(control.text));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // An Icon keeps the pixmap's own size; a Picture is stretched to the label's rectangle.
        label->setScaledContents(control.kind == ControlKind::Picture);
        return label;
    }
    case ControlKind::RadioButton:
        return new QRadioButton(text, &host);
    }
    return nullptr;
}

// How far a label is from the field it names: just beside it on its left, or
// just above it; nullopt when it is neither.
std::optional<int> labelDistance(const QRect& label, const QRect& field) {
    constexpr int kNear = 8; // dialog units
    // QRect's right() and bottom() are inclusive, so a label at x 0 with width 40 ends at 39; a
    // field at x 44 is then 5 units away, within kNear.
    const bool sameRow = label.top() <= field.bottom() && field.top() <= label.bottom();
    if (sameRow && label.right() <= field.left() && field.left() - label.right() <= kNear) {
        return field.left() - label.right();
    }
    const bool sameColumn = label.left() <= field.right() && field.left() <= label.right();
    // Same test turned on its side: the label overlaps the field's columns and ends at most kNear
    // units above its top.
    if (sameColumn && label.bottom() <= field.top() && field.top() - label.bottom() <= kNear) {
        return field.top() - label.bottom();
    }
    return std::nullopt;
}

// Gives every field the text of the label that names it on screen, so a screen
// reader names it too and the label's shortcut reaches it.
void nameFieldsByTheirLabels(const DialogTemplate& dialog, const std::vector<QWidget*>& widgets) {
    for (std::size_t f = 0; f < dialog.controls.size(); ++f) {
        const ControlTemplate& field = dialog.controls[f];
        // Only edits and list boxes get a name here; the other kinds show their own text.
        if (field.kind != ControlKind::Edit && field.kind != ControlKind::ListBox) {
            continue;
        }
        QLabel* best = nullptr;
        int bestDistance = 0;
        for (std::size_t l = 0; l < dialog.controls.size(); ++l) {
            const ControlTemplate& label = dialog.controls[l];
            // Only left-aligned Static controls with visible text count as labels; centred ones
            // are never picked.
            if (label.kind != ControlKind::Static || label.text.trimmed().isEmpty()) {
                continue;
            }
            const auto distance = labelDistance(label.rect, field.rect);
            // The nearest label wins; on a tie the strict comparison keeps the one earlier in the
            // template.
            if (distance && (best == nullptr || *distance < bestDistance)) {
                // The cast holds because makeControl builds every Static as a QLabel, and
                // widgets[l] is that control's widget.
                best = static_cast<QLabel*>(widgets[l]);
                bestDistance = *distance;
            }
        }
        if (best != nullptr) {
            // The buddy makes the label's & shortcut move focus to the field.
            best->setBuddy(widgets[f]);
            // The label's shown, translated text loses its shortcut marker, e.g. "&Name:" becomes
            // "Name:".
            widgets[f]->setAccessibleName(best->text().remove(QLatin1Char('&')).trimmed());
            continue;
        }
        // Without a label of its own, a field inside a titled frame is named by the frame.
        const auto frame = std::find_if(dialog.controls.begin(), dialog.controls.end(),
                                        [&field](const ControlTemplate& c) {
                                            // The field's whole rectangle must lie inside the
                                            // frame; the first such frame in template order is
                                            // used.
                                            return c.kind == ControlKind::GroupBox &&
                                                   !c.text.isEmpty() && c.rect.contains(field.rect);
                                        });
        if (frame != dialog.controls.end()) {
            widgets[f]->setAccessibleName(QString(frame->text).remove(QLatin1Char('&')));
        }
    }
}

} // namespace

DialogUnits::DialogUnits(const QFont& font)
    : averageCharWidth_(averageCharWidth(font)), charHeight_(QFontMetrics(font).height()) {}

QRect DialogUnits::toPixels(const QRect& units) const {
    // Position and size are converted separately, so the width is rounded on its own and not taken
    // from a rounded right edge.
    return {toPixelsX(units.x()), toPixelsY(units.y()), toPixelsX(units.width()),
            toPixelsY(units.height())};
}

QSize DialogUnits::toPixels(const QSize& units) const {
    return {toPixelsX(units.width()), toPixelsY(units.height())};
}

QFont dialogFont(const DialogTemplate& dialog) {
    QFont font(dialog.fontFamily);
    font.setPointSize(dialog.fontPointSize);
    return font;
}

void setBoldTitleFont(QLabel& label, const QString& family, int maxPixelSize) {
    QFont bold(family);
    bold.setBold(true);
    const int flags = static_cast<int>(label.alignment()) | Qt::TextWordWrap;
    // Steps down one pixel at a time until the wrapped text fits the label's current width and
    // height. If nothing fits, the loop ends with 8 pixels set, and that is kept. The label must
    // already have its final size.
    for (int pixels = maxPixelSize; pixels >= 8; --pixels) {
        bold.setPixelSize(pixels);
        const QRect needed =
            QFontMetrics(bold).boundingRect(QRect(0, 0, label.width(), 10000), flags, label.text());
        if (needed.height() <= label.height() && needed.width() <= label.width()) {
            break;
        }
    }
    label.setFont(bold);
}

DialogUnits buildDialog(QWidget& host, const DialogTemplate& dialog) {
    const QFont font = dialogFont(dialog);
    // Child widgets inherit this font, so they are drawn in the same font the units are measured
    // from.
    host.setFont(font);
    const DialogUnits units(font);
    if (!dialog.caption.isEmpty()) {
        // The caption goes on the top-level window, since host may be a child widget inside it.
        host.window()->setWindowTitle(
            QCoreApplication::translate(kTextContext, dialog.caption.toUtf8().constData()));
    }
    std::vector<QWidget*> widgets;
    for (const auto& control : dialog.controls) {
        QWidget* widget = makeControl(control, host);
        // Pushed for every control, so widgets[i] always belongs to dialog.controls[i].
        widgets.push_back(widget);
        if (control.id != kNoId) {
            // The id becomes the object name as a decimal string, e.g. 1001 becomes "1001".
            widget->setObjectName(QString::number(control.id));
        }
        // E.g. with an average character width of 7 and a height of 16, x 10 becomes (70 + 2) / 4
        // = 18 pixels, width 50 becomes (350 + 2) / 4 = 88, and y 8 becomes (128 + 4) / 8 = 16.
        widget->setGeometry(units.toPixels(control.rect));
        widget->setEnabled((control.flags & Disabled) == 0);
        widget->setVisible((control.flags & Hidden) == 0);
        // Group boxes are drawn first so the controls inside stay on top.
        if (control.kind == ControlKind::GroupBox) {
            widget->lower();
        }
    }
    // Run only once every widget exists, since a field's label may come later in the template.
    nameFieldsByTheirLabels(dialog, widgets);
    host.setFixedSize(units.toPixels(dialog.size));
    return units;
}

} // namespace tessel::platform
