#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

namespace tessel::client {

// The main window's small picture buttons: they draw an up or a down picture,
// follow the mouse while pressed, and report a click only when released over
// themselves. Space presses them too, Return clicks them; losing the focus lets
// go without a click. Assistive technology sees a menu button named by the
// widget's accessible name that it can press.
class VexButton : public QWidget {
    Q_OBJECT

public:
    // Gives the picture to draw, read anew at every draw.
    using PictureSource = std::function<QImage(bool down)>;

    VexButton(int id, PictureSource pictures, QWidget* parent = nullptr);

    int id() const { return id_; }
    bool isPressed() const { return pressed_; }
    bool isTracking() const { return tracking_; }

    // Clicks the button as a release over it does.
    void click();

signals:
    void clicked(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void press();
    void release();
    // The right and bottom edges count as inside; anything left or above is outside.
    bool isInside(QPoint point) const;
    void setPressed(bool pressed);

    int id_;
    PictureSource pictures_;
    bool pressed_ = false;
    bool tracking_ = false;
    bool focusedByKeyboard_ = false; // a click shows no focus ring
};

} // namespace tessel::client
