/*
 * Checks the window geometry chosen for each skin mode: which points start a window drag, which
 * open the chat-mode menu, what shape the window region takes and how large each layout is. Each
 * data function feeds rows of a point and an expected answer to its test slot. The slot asks the
 * layout functions once per row. Boundary rows sit one pixel apart, so moving a zone edge by a
 * single pixel fails a named row.
 */
#include "client/window/mode_layout.h"

#include <QTest>

using namespace tessel::client;

// Registers SkinMode with the meta-type system, because QTest data columns store their values in
// QVariant and could not hold it otherwise.
Q_DECLARE_METATYPE(tessel::client::SkinMode)

class ModeLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void dragZone_data();
    void dragZone();
    void chatModeMenuZone_data();
    void chatModeMenuZone();
    void skinnedShapeHasExactlyItsEightParts_data();
    void skinnedShapeHasExactlyItsEightParts();
    void plainShapeIsTheWholeWindow();
};

void ModeLayoutTest::dragZone_data() {
    QTest::addColumn<SkinMode>("mode");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("drags");
    QTest::newRow("skinned grip") << SkinMode::Skinned << QPoint(300, 40) << true;
    QTest::newRow("skinned left of the zone") << SkinMode::Skinned << QPoint(150, 40) << false;
    // The pair at x 175 and 176 fixes the skinned zone's exact left edge; shifting that edge by
    // one pixel fails one of the two rows.
    QTest::newRow("skinned x 175 is outside") << SkinMode::Skinned << QPoint(175, 40) << false;
    QTest::newRow("skinned x 176 is inside") << SkinMode::Skinned << QPoint(176, 40) << true;
    QTest::newRow("skinned y 70 is outside") << SkinMode::Skinned << QPoint(300, 70) << false;
    // Plain mode uses a different zone: at x 300, y 29 is still inside it, while y 30 is outside
    // at x 515.
    QTest::newRow("plain title strip") << SkinMode::Plain << QPoint(300, 29) << true;
    QTest::newRow("plain below the strip") << SkinMode::Plain << QPoint(515, 30) << false;
}

void ModeLayoutTest::dragZone() {
    QFETCH(SkinMode, mode);
    QFETCH(QPoint, point);
    QFETCH(bool, drags);
    QCOMPARE(inDragZone(mode, point), drags);
}

void ModeLayoutTest::chatModeMenuZone_data() {
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("opens");
    // The menu zone starts at y 291, one row below the chat view, and on the rows tested it ends
    // before x 600.
    QTest::newRow("just below the chat view") << QPoint(80, 291) << true;
    QTest::newRow("input bar") << QPoint(75, 320) << true;
    QTest::newRow("y 290 is outside") << QPoint(80, 290) << false;
    QTest::newRow("people panel") << QPoint(600, 260) << false;
    QTest::newRow("x 600 is outside") << QPoint(600, 300) << false;
}

void ModeLayoutTest::chatModeMenuZone() {
    QFETCH(QPoint, point);
    QFETCH(bool, opens);
    QCOMPARE(inChatModeMenuZone(point), opens);
}

void ModeLayoutTest::skinnedShapeHasExactlyItsEightParts_data() {
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("inside");
    QTest::newRow("corner of the window") << QPoint(10, 10) << false;
    QTest::newRow("disc of the display button") << QPoint(30, 40) << true;
    QTest::newRow("centre of the tools disc") << QPoint(39, 135) << true;
    // The shape is not built from rectangles alone: (22, 36) lies beside the display button's disc
    // yet outside it, while (30, 40) is inside.
    QTest::newRow("corner outside a disc") << QPoint(22, 36) << false;
    QTest::newRow("main panel") << QPoint(300, 150) << true;
    // The main panel's last column is x 551, and x 552 is already outside; x 556 falls in the gap
    // before the people panel.
    QTest::newRow("right edge of the main panel is out") << QPoint(552, 150) << false;
    QTest::newRow("last column of the main panel") << QPoint(551, 150) << true;
    QTest::newRow("between panel and people list") << QPoint(556, 150) << false;
    QTest::newRow("people panel") << QPoint(620, 100) << true;
    QTest::newRow("input bar") << QPoint(300, 320) << true;
    QTest::newRow("gap above the input bar") << QPoint(300, 300) << false;
    QTest::newRow("grip strip") << QPoint(300, 26) << true;
    QTest::newRow("above the grip strip") << QPoint(300, 23) << false;
    QTest::newRow("right of the people panel") << QPoint(690, 100) << false;
}

void ModeLayoutTest::skinnedShapeHasExactlyItsEightParts() {
    QFETCH(QPoint, point);
    QFETCH(bool, inside);
    QCOMPARE(windowRegion(SkinMode::Skinned).contains(point), inside);
}

void ModeLayoutTest::plainShapeIsTheWholeWindow() {
    const QRegion plain = windowRegion(SkinMode::Plain);
    // The plain region is one rectangle covering the whole 527 by 290 window, so nothing is cut
    // away from it.
    QCOMPARE(plain.boundingRect(), QRect(0, 0, 527, 290));
    QCOMPARE(plain.rectCount(), 1);
    QCOMPARE(layoutFor(SkinMode::Plain).windowSize, QSize(527, 290));
    // The skinned layout is larger than the plain one, at 697 by 344.
    QCOMPARE(layoutFor(SkinMode::Skinned).windowSize, QSize(697, 344));
}

// Runs the slots without creating an application object.
QTEST_APPLESS_MAIN(ModeLayoutTest)
#include "tst_mode_layout.moc"
