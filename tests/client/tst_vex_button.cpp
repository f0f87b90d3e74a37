/*
 * Tests VexButton, a widget that paints one of two pictures supplied by a callback and emits
 * clicked with its number when a press is let go over it. For every test, init builds a fresh 100
 * by 100 parent with a 22 by 21 button numbered 10. The button's callback returns the red picture
 * while down and the blue one while up. Tests press, move and release the mouse or send keys, then
 * read isPressed and isTracking, the states the button keeps between events.
 */
#include "client/window/vex_button.h"

#include <QSignalSpy>
#include <QTest>

using namespace tessel::client;

namespace {

QImage solid(QColor colour, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

class VexButtonTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void clickWhenReleasedOverTheButton();
    void draggingOutAndReleasingSendsNothing();
    void theRightAndBottomEdgesCountAsInside_data();
    void theRightAndBottomEdgesCountAsInside();
    void spaceThenAnyKeyClicks();
    void losingTheFocusLetsGoWithoutAClick();
    void picturesAreStretchedAndMissingOnesAreBlack_data();
    void picturesAreStretchedAndMissingOnesAreBlack();

private:
    std::unique_ptr<QWidget> parent_;
    VexButton* button_ = nullptr;
    QImage up_;
    QImage down_;
};

void VexButtonTest::init() {
    up_ = solid(Qt::blue, {16, 15});
    down_ = solid(Qt::red, {16, 15});
    parent_ = std::make_unique<QWidget>();
    parent_->resize(100, 100);
    // The callback reads the fields through this on every paint, so a test can replace up_ after
    // the button is built and the next paint uses it.
    button_ = new VexButton(
        10, [this](bool down) { return down ? down_ : up_; }, parent_.get());
    button_->setGeometry(10, 10, 22, 21);
    parent_->show();
    QVERIFY(QTest::qWaitForWindowExposed(parent_.get()));
}

// The button is a child of the parent, so resetting the parent deletes both before the next init.
void VexButtonTest::cleanup() {
    parent_.reset();
}

void VexButtonTest::clickWhenReleasedOverTheButton() {
    QSignalSpy clicks(button_, &VexButton::clicked);
    QTest::mousePress(button_, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(button_->isPressed());
    QVERIFY(button_->hasFocus());
    QTest::mouseRelease(button_, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(clicks.first().first().toInt(), 10);
    QVERIFY(!button_->isPressed());
}

void VexButtonTest::draggingOutAndReleasingSendsNothing() {
    QSignalSpy clicks(button_, &VexButton::clicked);
    QTest::mousePress(button_, Qt::LeftButton, {}, QPoint(5, 5));
    // Leaving the button drops the pressed look but keeps tracking the press, so coming back shows
    // it pressed again. A release outside gives no click.
    QTest::mouseMove(button_, QPoint(40, 5));
    QVERIFY(!button_->isPressed());
    QVERIFY(button_->isTracking());
    QTest::mouseMove(button_, QPoint(6, 6));
    QVERIFY(button_->isPressed());
    QTest::mouseMove(button_, QPoint(-1, 6));
    QTest::mouseRelease(button_, Qt::LeftButton, {}, QPoint(-1, 6));
    QCOMPARE(clicks.count(), 0);
    QVERIFY(!button_->isPressed());
    QVERIFY(!button_->isTracking());
}

// The button is 22 wide and 21 high, so x 22 and y 21 lie one past its last pixel, yet they count
// as inside. 23 and -1 do not.
void VexButtonTest::theRightAndBottomEdgesCountAsInside_data() {
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("pressed");
    QTest::newRow("right edge") << QPoint(22, 5) << true;
    QTest::newRow("bottom edge") << QPoint(5, 21) << true;
    QTest::newRow("past the right edge") << QPoint(23, 5) << false;
    QTest::newRow("left of the button") << QPoint(-1, 5) << false;
}

void VexButtonTest::theRightAndBottomEdgesCountAsInside() {
    QFETCH(QPoint, point);
    QFETCH(bool, pressed);
    QTest::mousePress(button_, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(button_, point);
    QCOMPARE(button_->isPressed(), pressed);
    QTest::mouseRelease(button_, Qt::LeftButton, {}, point);
}

// A key other than space does not press the button. Once space has pressed it, releasing any key,
// B here, gives the click.
void VexButtonTest::spaceThenAnyKeyClicks() {
    QSignalSpy clicks(button_, &VexButton::clicked);
    button_->setFocus();
    QTest::keyPress(button_, Qt::Key_A);
    QVERIFY(!button_->isPressed());
    QTest::keyPress(button_, Qt::Key_Space);
    QVERIFY(button_->isPressed());
    QTest::keyRelease(button_, Qt::Key_B);
    QCOMPARE(clicks.count(), 1);
    QVERIFY(!button_->isPressed());
}

// Losing focus in the middle of a press clears both states, so the release that follows does not
// click.
void VexButtonTest::losingTheFocusLetsGoWithoutAClick() {
    QSignalSpy clicks(button_, &VexButton::clicked);
    auto* other = new QWidget(parent_.get());
    other->setFocusPolicy(Qt::StrongFocus);
    other->show();
    QTest::mousePress(button_, Qt::LeftButton, {}, QPoint(5, 5));
    other->setFocus();
    QVERIFY(!button_->isPressed());
    QVERIFY(!button_->isTracking());
    QTest::mouseRelease(button_, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(clicks.count(), 0);
}

void VexButtonTest::picturesAreStretchedAndMissingOnesAreBlack_data() {
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<QSize>("buttonSize");
    QTest::addColumn<bool>("missing");
    QTest::newRow("theme 32 x 32 into 22 x 21") << QSize(32, 32) << QSize(22, 21) << false;
    QTest::newRow("built-in 16 x 15 into 15 x 15") << QSize(16, 15) << QSize(15, 15) << false;
    QTest::newRow("missing picture") << QSize() << QSize(22, 21) << true;
}

// The corner pixels show whether the picture is stretched over the whole button. A 32 by 32
// picture must cover all of 22 by 21, and a missing picture paints black instead.
void VexButtonTest::picturesAreStretchedAndMissingOnesAreBlack() {
    QFETCH(QSize, pictureSize);
    QFETCH(QSize, buttonSize);
    QFETCH(bool, missing);
    up_ = missing ? QImage() : solid(Qt::blue, pictureSize);
    button_->resize(buttonSize);
    const QImage drawn = button_->grab().toImage();
    QCOMPARE(drawn.size(), buttonSize);
    const QColor expected = missing ? QColor(Qt::black) : QColor(Qt::blue);
    QCOMPARE(QColor(drawn.pixel(0, 0)), expected);
    QCOMPARE(QColor(drawn.pixel(buttonSize.width() - 1, buttonSize.height() - 1)), expected);
}

QTEST_MAIN(VexButtonTest)
#include "tst_vex_button.moc"
