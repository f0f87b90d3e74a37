#include "client/window/vex_button.h"

#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <mutex>

namespace tessel::client {

namespace {

// What a screen reader sees of a picture button: a menu button it can press.
class VexButtonAccessible : public QAccessibleWidget {
public:
    explicit VexButtonAccessible(VexButton* button)
        : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

    QStringList actionNames() const override { return {pressAction(), showMenuAction()}; }

    void doAction(const QString& action) override {
        if (action == pressAction() || action == showMenuAction()) {
            static_cast<VexButton*>(widget())->click();
        }
    }

    QStringList keyBindingsForAction(const QString&) const override {
        return {QStringLiteral("Space")};
    }
};

QAccessibleInterface* accessibleVexButton(const QString& className, QObject* object) {
    if (className == QLatin1String(VexButton::staticMetaObject.className())) {
        return new VexButtonAccessible(static_cast<VexButton*>(object));
    }
    return nullptr;
}

} // namespace

VexButton::VexButton(int id, PictureSource pictures, QWidget* parent)
    : QWidget(parent), id_(id), pictures_(std::move(pictures)) {
    setObjectName(QString::number(id));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    static std::once_flag factoryInstalled;
    std::call_once(factoryInstalled, [] { QAccessible::installFactory(accessibleVexButton); });
}

void VexButton::click() {
    emit clicked(id_);
}

void VexButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QImage picture = pictures_ ? pictures_(pressed_) : QImage();
    if (picture.isNull()) {
        // A picture that cannot be loaded shows as a black button.
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.drawImage(rect(), picture);
    if (hasFocus() && focusedByKeyboard_) {
        // Someone working by keyboard sees which button Space would press: a
        // light and a dark ring, so it shows on any theme. A click shows none.
        painter.setPen(palette().color(QPalette::HighlightedText));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.setPen(palette().color(QPalette::Highlight));
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void VexButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !tracking_) {
        press();
    }
}

void VexButton::mouseMoveEvent(QMouseEvent* event) {
    if (tracking_) {
        setPressed(isInside(event->position().toPoint()));
    }
}

void VexButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && tracking_) {
        release();
    }
}

void VexButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && !tracking_) {
        press();
    } else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !tracking_) {
        click();
    } else {
        QWidget::keyPressEvent(event);
    }
}

void VexButton::keyReleaseEvent(QKeyEvent* event) {
    if (tracking_ && !event->isAutoRepeat()) {
        release();
    }
}

void VexButton::focusInEvent(QFocusEvent* event) {
    // Coming back from a menu or another window keeps what the last move was.
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        focusedByKeyboard_ = true;
        break;
    case Qt::MouseFocusReason:
        focusedByKeyboard_ = false;
        break;
    default:
        break;
    }
    update();
}

void VexButton::focusOutEvent(QFocusEvent*) {
    tracking_ = false;
    setPressed(false);
    update();
}

void VexButton::press() {
    tracking_ = true;
    setPressed(true);
    setFocus(Qt::MouseFocusReason);
}

void VexButton::release() {
    tracking_ = false;
    if (pressed_) {
        // The parent reacts (opens its menu) before the button is drawn up again.
        click();
        setPressed(false);
    }
}

bool VexButton::isInside(QPoint point) const {
    return point.x() >= 0 && point.y() >= 0 && point.x() <= width() && point.y() <= height();
}

void VexButton::setPressed(bool pressed) {
    if (pressed_ != pressed) {
        pressed_ = pressed;
        repaint();
    }
}

} // namespace tessel::client
