#include "platform/dialog_template.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace tessel::platform {

namespace {

int averageCharWidth(const QFont& font) {
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const QFontMetrics metrics(font);
    return (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
}

QWidget* makeControl(const ControlTemplate& control, QWidget& host) {
    switch (control.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton: {
        auto* button = new QPushButton(control.text, &host);
        button->setDefault(control.kind == ControlKind::DefaultPushButton);
        button->setAutoDefault(false);
        return button;
    }
    case ControlKind::GroupBox:
        return new QGroupBox(control.text, &host);
    case ControlKind::ListBox: {
        auto* list = new QListWidget(&host);
        list->setSortingEnabled((control.flags & Sorted) != 0);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        list->setHorizontalScrollBarPolicy((control.flags & HorizontalScrollBar) != 0
                                               ? Qt::ScrollBarAlwaysOn
                                               : Qt::ScrollBarAlwaysOff);
        // Long lines scroll sideways instead of being cut short with an ellipsis.
        list->setTextElideMode(Qt::ElideNone);
        list->setUniformItemSizes((control.flags & HorizontalScrollBar) == 0);
        return list;
    }
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(control.text, &host);
        if (control.textLimit > 0) {
            edit->setMaxLength(control.textLimit);
        }
        return edit;
    }
    case ControlKind::Static:
    case ControlKind::CentredStatic: {
        auto* label = new QLabel(control.text, &host);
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
        label->setScaledContents(control.kind == ControlKind::Picture);
        return label;
    }
    case ControlKind::RadioButton:
        return new QRadioButton(control.text, &host);
    }
    return nullptr;
}

} // namespace

DialogUnits::DialogUnits(const QFont& font)
    : averageCharWidth_(averageCharWidth(font)), charHeight_(QFontMetrics(font).height()) {}

QRect DialogUnits::toPixels(const QRect& units) const {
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
    host.setFont(font);
    const DialogUnits units(font);
    for (const auto& control : dialog.controls) {
        QWidget* widget = makeControl(control, host);
        if (control.id != kNoId) {
            widget->setObjectName(QString::number(control.id));
        }
        widget->setGeometry(units.toPixels(control.rect));
        widget->setEnabled((control.flags & Disabled) == 0);
        widget->setVisible((control.flags & Hidden) == 0);
        // Group boxes are drawn first so the controls inside stay on top.
        if (control.kind == ControlKind::GroupBox) {
            widget->lower();
        }
    }
    host.setFixedSize(units.toPixels(dialog.size));
    return units;
}

} // namespace tessel::platform
