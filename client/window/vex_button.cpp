#include "client/window/vex_button.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tessel::client {

VexButton::VexButton(int id, PictureSource pictures, QWidget* parent)
    : QWidget(parent), id_(id), pictures_(std::move(pictures)) {
    setObjectName(QString::number(id));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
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
    }
}

void VexButton::keyReleaseEvent(QKeyEvent* event) {
    if (tracking_ && !event->isAutoRepeat()) {
        release();
    }
}

void VexButton::focusInEvent(QFocusEvent*) {
    update();
}

void VexButton::focusOutEvent(QFocusEvent*) {
    tracking_ = false;
    setPressed(false);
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
        emit clicked(id_);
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
