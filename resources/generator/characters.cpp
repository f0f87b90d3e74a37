/*
 * Paints twenty character portraits and a fallback portrait, each on its own transparent 32 by 32
 * canvas. Small helpers set the pen and brush and draw shared features (head, eyes, smile, cheeks,
 * triangles). Each look function paints one character back to front, so later shapes cover earlier
 * ones. Helpers leave their pen and brush set on the painter, so a look resets them before its
 * next feature. characterPictures runs the looks in list order with antialiasing and numbers them
 * from 1000.
 */
#include "characters.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace {

// The helpers centre their features on x 16, half of this size.
constexpr int kSize = 32;
const QColor kInk(40, 30, 30);
const QColor kSkin(246, 205, 168);

// Premultiplied ARGB filled with transparent, so any pixel a look leaves unpainted stays
// see-through.
QImage canvas() {
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Ink outline and fill stay in effect for every shape drawn after this until a caller changes
// them.
void outlined(QPainter& p, const QColor& fill) {
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(fill);
}

// Resets pen and brush through outlined, overriding whatever the caller set; the default rectangle
// is a circle 22 wide centred at (16, 18).
void head(QPainter& p, const QColor& fill, QRectF rect = QRectF(5, 7, 22, 22)) {
    outlined(p, fill);
    p.drawEllipse(rect);
}

// Two filled ovals mirrored about x 16, with no outline; with the defaults they sit at x 11.5 and
// 20.5, 2.6 wide and 3.4 tall, since the vertical radius adds 0.4.
void eyes(QPainter& p, double y = 16, double spread = 4.5, double size = 2.6,
          const QColor& colour = kInk) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(16 - spread, y), size / 2, size / 2 + 0.4);
    p.drawEllipse(QPointF(16 + spread, y), size / 2, size / 2 + 0.4);
}

// Outlined white discs of radius white, each with an iris of half that radius nudged 0.5 down and
// right, so both eyes look the same way.
void bigEyes(QPainter& p, double y, double spread, double white, const QColor& iris = kInk) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(16 - spread, y), white, white);
    p.drawEllipse(QPointF(16 + spread, y), white, white);
    p.setPen(Qt::NoPen);
    p.setBrush(iris);
    p.drawEllipse(QPointF(16 - spread + 0.5, y + 0.5), white / 2, white / 2);
    p.drawEllipse(QPointF(16 + spread + 0.5, y + 0.5), white / 2, white / 2);
}

// Qt arc angles are in sixteenths of a degree: the arc starts at 200 degrees and sweeps 140 to
// 340, the lower edge of its ellipse, giving an upturned curve. With the defaults the box is 8
// wide and about 5.7 tall, its top at y 17.
void smile(QPainter& p, double y = 21, double width = 8) {
    p.setPen(QPen(kInk, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(16 - width / 2, y - width / 2, width, width / 1.4), 200 * 16, 140 * 16);
}

// Pink with alpha 110, so the face beneath shows through the ovals at x 9.5 and 22.5.
void cheeks(QPainter& p, double y = 20) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 120, 120, 110));
    p.drawEllipse(QPointF(9.5, y), 2.2, 1.4);
    p.drawEllipse(QPointF(22.5, y), 2.2, 1.4);
}

void triangle(QPainter& p, QPointF a, QPointF b, QPointF c) {
    p.drawPolygon(QPolygonF({a, b, c}));
}

void sunny(QPainter& p) {
    p.setPen(QPen(QColor(230, 150, 20), 1.6, Qt::SolidLine, Qt::RoundCap));
    // Twelve rays 30 degrees apart about (16, 17); the head below has radius 12 about that point,
    // so each ray runs from 1.5 to 3.5 outside it. save and restore undo each translate and
    // rotate.
    for (int i = 0; i < 12; ++i) {
        p.save();
        p.translate(16, 17);
        p.rotate(i * 30);
        p.drawLine(QPointF(0, -13.5), QPointF(0, -15.5));
        p.restore();
    }
    head(p, QColor(255, 214, 64), QRectF(4, 5, 24, 24));
    eyes(p, 14.5);
    smile(p, 20, 10);
    cheeks(p, 19);
}

void cat(QPainter& p) {
    const QColor fur(244, 150, 60);
    outlined(p, fur);
    // Ears go before the head so the head's outline covers their bases.
    triangle(p, {6, 14}, {7, 3}, {14, 9});
    triangle(p, {26, 14}, {25, 3}, {18, 9});
    head(p, fur);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 190, 200));
    triangle(p, {8, 11}, {8.5, 6}, {12, 9});
    triangle(p, {24, 11}, {23.5, 6}, {20, 9});
    eyes(p, 17, 4.5, 2.4, QColor(40, 120, 40));
    p.setBrush(QColor(230, 90, 110));
    triangle(p, {14.5, 20}, {17.5, 20}, {16, 21.8});
    p.setPen(QPen(kInk, 0.8));
    // Two whiskers each side: the inner end moves by dy and the outer end by twice dy, so the pair
    // fans apart.
    for (const double dy : {-1.0, 1.0}) {
        p.drawLine(QPointF(12, 21 + dy), QPointF(4, 20 + 2 * dy));
        p.drawLine(QPointF(20, 21 + dy), QPointF(28, 20 + 2 * dy));
    }
}

void robot(QPainter& p) {
    p.setPen(QPen(kInk, 1.2));
    // Antenna stalk and ball come before the body, whose top edge at y 8 covers the stalk's lower
    // end.
    p.drawLine(QPointF(16, 4), QPointF(16, 8));
    p.setBrush(QColor(230, 60, 60));
    p.drawEllipse(QPointF(16, 3.5), 2, 2);
    outlined(p, QColor(170, 185, 200));
    p.drawRoundedRect(QRectF(5, 8, 22, 20), 3, 3);
    p.setBrush(QColor(60, 70, 90));
    p.drawRoundedRect(QRectF(8, 12, 16, 7), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 230, 255));
    p.drawRect(QRectF(10, 14.5, 4, 2.5));
    p.drawRect(QRectF(18, 14.5, 4, 2.5));
    p.setBrush(kInk);
    // Four teeth 3 apart, at x 10.5, 13.5, 16.5 and 19.5.
    for (int i = 0; i < 4; ++i) {
        p.drawRect(QRectF(10.5 + i * 3, 22, 1.6, 3));
    }
    p.setBrush(QColor(120, 130, 145));
    p.drawRect(QRectF(3, 15, 2, 6));
    p.drawRect(QRectF(27, 15, 2, 6));
}

void alien(QPainter& p) {
    const QColor skin(120, 220, 110);
    p.setPen(QPen(kInk, 1));
    p.drawLine(QPointF(12, 8), QPointF(9, 2));
    p.drawLine(QPointF(20, 8), QPointF(23, 2));
    p.setBrush(QColor(255, 230, 80));
    p.drawEllipse(QPointF(9, 2.5), 1.8, 1.8);
    p.drawEllipse(QPointF(23, 2.5), 1.8, 1.8);
    outlined(p, skin);
    QPainterPath path;
    path.moveTo(16, 6);
    path.cubicTo(29, 6, 28, 22, 16, 30);
    path.cubicTo(4, 22, 3, 6, 16, 6);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    // Each slanted eye is drawn at the origin after moving and turning the painter; restore
    // returns to the canvas frame before the next eye.
    p.save();
    p.translate(11, 16);
    p.rotate(25);
    p.drawEllipse(QPointF(0, 0), 3.2, 2);
    p.restore();
    p.save();
    p.translate(21, 16);
    p.rotate(-25);
    p.drawEllipse(QPointF(0, 0), 3.2, 2);
    p.restore();
    p.setPen(QPen(kInk, 1));
    p.drawLine(QPointF(14.5, 24), QPointF(17.5, 24));
}

void ghost(QPainter& p) {
    outlined(p, QColor(250, 250, 255));
    QPainterPath path;
    path.moveTo(6, 29);
    path.lineTo(6, 15);
    path.cubicTo(6, 2, 26, 2, 26, 15);
    path.lineTo(26, 29);
    // Four scallops, each 5 wide and made of two curves, walk the hem leftwards: i = 0 runs from x
    // 26 to 21, i = 3 from 11 to 6, ending where the path began at (6, 29).
    for (int i = 0; i < 4; ++i) {
        const double x = 26 - i * 5;
        path.quadTo(x - 1.25, 26, x - 2.5, 29);
        path.quadTo(x - 3.75, 26, x - 5, 29);
    }
    path.closeSubpath();
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(12.5, 14), 2, 2.8);
    p.drawEllipse(QPointF(19.5, 14), 2, 2.8);
    p.drawEllipse(QPointF(16, 21), 2, 2.4);
}

void bear(QPainter& p) {
    const QColor fur(150, 100, 60);
    outlined(p, fur);
    // Ears first, so the head drawn over them leaves only their outer parts showing.
    p.drawEllipse(QPointF(8, 9), 4, 4);
    p.drawEllipse(QPointF(24, 9), 4, 4);
    head(p, fur);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(215, 175, 130));
    p.drawEllipse(QPointF(16, 22), 5, 4);
    eyes(p, 16, 5);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(16, 20.5), 1.8, 1.3);
    p.setPen(QPen(kInk, 1));
    p.drawLine(QPointF(16, 21.5), QPointF(16, 23.5));
}

void panda(QPainter& p) {
    // An ink fill makes the ears solid dark; head then switches to a white fill for the face.
    outlined(p, kInk);
    p.drawEllipse(QPointF(8, 9), 4, 4);
    p.drawEllipse(QPointF(24, 9), 4, 4);
    head(p, Qt::white);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.save();
    p.translate(11, 17);
    p.rotate(-30);
    p.drawEllipse(QPointF(0, 0), 3.2, 2.4);
    p.restore();
    p.save();
    p.translate(21, 17);
    p.rotate(30);
    p.drawEllipse(QPointF(0, 0), 3.2, 2.4);
    p.restore();
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(11.5, 16.5), 1, 1);
    p.drawEllipse(QPointF(20.5, 16.5), 1, 1);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(16, 22), 1.8, 1.2);
}

void fox(QPainter& p) {
    const QColor fur(230, 100, 40);
    outlined(p, fur);
    // Ears before the face path so it covers their bases; the face spans the brow and narrows to
    // the chin at (16, 29).
    triangle(p, {5, 16}, {6, 2}, {14, 9});
    triangle(p, {27, 16}, {26, 2}, {18, 9});
    QPainterPath face;
    face.moveTo(4, 13);
    face.cubicTo(8, 6, 24, 6, 28, 13);
    face.lineTo(16, 29);
    face.closeSubpath();
    p.drawPath(face);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    QPainterPath muzzle;
    muzzle.moveTo(8, 18);
    muzzle.lineTo(16, 28.5);
    muzzle.lineTo(24, 18);
    muzzle.quadTo(16, 22, 8, 18);
    p.drawPath(muzzle);
    eyes(p, 15, 5, 2.4);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(16, 27), 1.6, 1.2);
}

void owl(QPainter& p) {
    const QColor feathers(130, 95, 70);
    outlined(p, feathers);
    triangle(p, {6, 12}, {7, 3}, {13, 8});
    triangle(p, {26, 12}, {25, 3}, {19, 8});
    // The body is a 24-wide circle drawn directly, after the ear tufts so it covers their bases.
    p.drawEllipse(QRectF(4, 6, 24, 24));
    bigEyes(p, 15, 5, 4.2, QColor(40, 30, 20));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 200, 40));
    p.drawEllipse(QPointF(11, 15), 1.2, 1.2);
    p.drawEllipse(QPointF(21, 15), 1.2, 1.2);
    triangle(p, {14, 20}, {18, 20}, {16, 24});
    p.setBrush(QColor(190, 160, 120));
    p.drawEllipse(QPointF(16, 27), 5, 2);
}

void penguin(QPainter& p) {
    // The dark head is the whole body; the white face path laid over it dips to a point at (16,
    // 12).
    head(p, QColor(35, 40, 55), QRectF(4, 5, 24, 25));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    QPainterPath face;
    face.moveTo(16, 12);
    face.cubicTo(8, 6, 5, 18, 10, 24);
    face.quadTo(16, 30, 22, 24);
    face.cubicTo(27, 18, 24, 6, 16, 12);
    p.drawPath(face);
    eyes(p, 16, 4.2, 2.4);
    p.setBrush(QColor(255, 160, 30));
    triangle(p, {13.5, 20}, {18.5, 20}, {16, 23.5});
}

void pumpkin(QPainter& p) {
    // Stem first, so the lobes drawn next cover its lower end.
    p.setPen(QPen(QColor(60, 110, 40), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 8), QPointF(18, 3));
    outlined(p, QColor(245, 130, 30));
    // Three overlapping lobes; the middle one is drawn last so its outline hides the inner edges
    // of the outer two.
    p.drawEllipse(QRectF(3, 8, 15, 21));
    p.drawEllipse(QRectF(14, 8, 15, 21));
    p.drawEllipse(QRectF(9, 8, 14, 21));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 40, 10));
    triangle(p, {9, 18}, {14, 18}, {11.5, 14});
    triangle(p, {18, 18}, {23, 18}, {20.5, 14});
    QPainterPath mouth;
    mouth.moveTo(8, 21);
    mouth.lineTo(11, 23);
    mouth.lineTo(13, 21.5);
    mouth.lineTo(16, 24);
    mouth.lineTo(19, 21.5);
    mouth.lineTo(21, 23);
    mouth.lineTo(24, 21);
    mouth.quadTo(16, 29, 8, 21);
    p.drawPath(mouth);
}

void wizard(QPainter& p) {
    // Head, beard and eyes come before the hat, whose brim at y 13 covers the top of the head.
    head(p, kSkin, QRectF(7, 11, 18, 18));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 235, 240));
    QPainterPath beard;
    beard.moveTo(8, 21);
    beard.quadTo(16, 34, 24, 21);
    beard.quadTo(16, 25, 8, 21);
    p.drawPath(beard);
    eyes(p, 18, 3.5, 2.2);
    outlined(p, QColor(70, 80, 200));
    triangle(p, {4, 13}, {28, 13}, {17, 0});
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 220, 60));
    p.drawEllipse(QPointF(15, 7), 1.3, 1.3);
    p.drawEllipse(QPointF(19.5, 10), 1, 1);
}

void pirate(QPainter& p) {
    head(p, kSkin);
    outlined(p, QColor(210, 40, 50));
    QPainterPath bandana;
    // The path is closed straight back to its start, so the bandana's lower edge is a straight
    // line across y 15.
    bandana.moveTo(5.5, 15);
    bandana.cubicTo(6, 4, 26, 4, 26.5, 15);
    bandana.closeSubpath();
    p.drawPath(bandana);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (const QPointF dot : {QPointF(11, 10), QPointF(17, 8.5), QPointF(22, 11)}) {
        p.drawEllipse(dot, 1, 1);
    }
    p.setBrush(kInk);
    // Eye patch, then its strap across the head from (6, 14) to (26, 21).
    p.drawEllipse(QPointF(11.5, 18.5), 3, 2.6);
    p.setPen(QPen(kInk, 1));
    p.drawLine(QPointF(6, 14), QPointF(26, 21));
    eyes(p, 18.5, 4.5, 2.4);
    smile(p, 23, 7);
}

void ninja(QPainter& p) {
    head(p, QColor(45, 45, 60));
    p.setPen(Qt::NoPen);
    p.setBrush(kSkin);
    // Skin-coloured eye slit over the dark hood, then the red headband and its loose tail to the
    // right.
    p.drawRoundedRect(QRectF(7, 14, 18, 6), 3, 3);
    p.setBrush(QColor(200, 40, 40));
    p.drawRect(QRectF(5.5, 11, 21, 2.2));
    triangle(p, {26, 11}, {30, 8}, {29, 12});
    p.save();
    p.translate(0, 0);
    eyes(p, 17, 4.2, 2.2);
    p.restore();
    p.setPen(QPen(kInk, 1.2));
    p.drawLine(QPointF(9.5, 15), QPointF(13.5, 15.8));
    p.drawLine(QPointF(22.5, 15), QPointF(18.5, 15.8));
}

void astronaut(QPainter& p) {
    outlined(p, QColor(240, 240, 245));
    p.drawEllipse(QRectF(3, 4, 26, 26));
    p.setBrush(QColor(40, 90, 180));
    p.drawRoundedRect(QRectF(7, 10, 18, 13), 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawEllipse(QPointF(11, 13.5), 2.4, 1.4);
    p.setBrush(QColor(230, 80, 60));
    p.drawRect(QRectF(13, 25, 6, 2.5));
    p.setBrush(QColor(150, 200, 255));
    p.drawEllipse(QPointF(16, 18), 5, 3);
}

void vampire(QPainter& p) {
    outlined(p, QColor(40, 30, 50));
    QPainterPath cape;
    // Cape first, so the head drawn after covers its top edge at y 16.
    cape.moveTo(3, 30);
    cape.lineTo(7, 16);
    cape.lineTo(25, 16);
    cape.lineTo(29, 30);
    cape.closeSubpath();
    p.drawPath(cape);
    head(p, QColor(225, 230, 235), QRectF(7, 6, 18, 21));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 25, 35));
    // The hair path dips to (16, 10) at the centre, a point on the brow.
    QPainterPath hair;
    hair.moveTo(7, 13);
    hair.cubicTo(7, 3, 25, 3, 25, 13);
    hair.lineTo(16, 10);
    hair.closeSubpath();
    p.drawPath(hair);
    eyes(p, 16, 3.8, 2.2, QColor(200, 30, 40));
    p.setPen(QPen(kInk, 1));
    p.drawLine(QPointF(12.5, 21.5), QPointF(19.5, 21.5));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    triangle(p, {13.5, 21.5}, {15, 21.5}, {14.2, 24});
    triangle(p, {17, 21.5}, {18.5, 21.5}, {17.8, 24});
}

void bunny(QPainter& p) {
    const QColor fur(250, 245, 250);
    outlined(p, fur);
    // Tall ears drawn before the head, which starts at y 10 and covers their lower ends.
    p.drawEllipse(QRectF(8, 0, 6, 17));
    p.drawEllipse(QRectF(18, 0, 6, 17));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 170, 190));
    p.drawEllipse(QRectF(9.8, 2.5, 2.4, 11));
    p.drawEllipse(QRectF(19.8, 2.5, 2.4, 11));
    head(p, fur, QRectF(5, 10, 22, 20));
    eyes(p, 18, 4.5, 2.4);
    p.setBrush(QColor(255, 120, 150));
    triangle(p, {14.5, 21.5}, {17.5, 21.5}, {16, 23});
    cheeks(p, 23);
}

void frog(QPainter& p) {
    const QColor skin(90, 190, 80);
    outlined(p, skin);
    // Body, then two eye bumps centred at x 10 and 22, which bigEyes with spread 6 fills exactly.
    p.drawEllipse(QRectF(3, 12, 26, 17));
    p.drawEllipse(QPointF(10, 11), 5, 5);
    p.drawEllipse(QPointF(22, 11), 5, 5);
    bigEyes(p, 11, 6, 3.2);
    p.setPen(QPen(kInk, 1.3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(8, 15, 16, 9), 200 * 16, 140 * 16);
    cheeks(p, 21);
}

void king(QPainter& p) {
    head(p, kSkin, QRectF(6, 9, 20, 20));
    outlined(p, QColor(255, 200, 40));
    // Seven points zigzag from the band's left edge up over three peaks and down to its right
    // edge.
    QPolygonF crown({{6, 12}, {6, 3}, {11, 8}, {16, 2}, {21, 8}, {26, 3}, {26, 12}});
    p.drawPolygon(crown);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 40, 60));
    p.drawEllipse(QPointF(16, 9), 1.5, 1.5);
    p.setBrush(QColor(110, 70, 40));
    p.drawRoundedRect(QRectF(10, 22, 12, 3.5), 1.5, 1.5);
    eyes(p, 17.5, 4, 2.2);
    smile(p, 22.5, 6);
}

void blip(QPainter& p) {
    outlined(p, QColor(160, 90, 220));
    QPainterPath blob;
    blob.moveTo(16, 6);
    blob.cubicTo(30, 6, 30, 30, 16, 29);
    blob.cubicTo(2, 30, 2, 6, 16, 6);
    p.drawPath(blob);
    // A thick arc from 20 to 160 degrees over the top of the head, with a pad at each side.
    p.setPen(QPen(QColor(50, 50, 60), 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(4, 3, 24, 22), 20 * 16, 140 * 16);
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(60, 200, 200));
    p.drawRoundedRect(QRectF(2.5, 13, 4.5, 8), 2, 2);
    p.drawRoundedRect(QRectF(25, 13, 4.5, 8), 2, 2);
    bigEyes(p, 16, 4, 2.8);
    smile(p, 22, 6);
}

} // namespace

// Numbers follow list order from 1000: Sunny is 1000 and Blip 1019, so inserting or reordering an
// entry renumbers every look after it.
std::vector<CharacterPicture> characterPictures() {
    const std::vector<std::pair<QString, std::function<void(QPainter&)>>> looks = {
        {"Sunny", sunny},  {"Whiskers", cat},    {"Bolt", robot},     {"Zork", alien},
        {"Boo", ghost},    {"Bruno", bear},      {"Pip", panda},      {"Rusty", fox},
        {"Hoot", owl},     {"Waddles", penguin}, {"Jack", pumpkin},   {"Merlin", wizard},
        {"Patch", pirate}, {"Shade", ninja},     {"Nova", astronaut}, {"Count", vampire},
        {"Clover", bunny}, {"Ribbit", frog},     {"Regis", king},     {"Blip", blip},
    };
    std::vector<CharacterPicture> pictures;
    int id = 1000;
    for (const auto& [name, draw] : looks) {
        QImage image = canvas();
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
        // The painter is ended before the image is stored, so no painter still works on it.
        painter.end();
        pictures.push_back({id++, name, image});
    }
    return pictures;
}

// A dashed grey circle with a bold question mark centred in it, on the same transparent canvas.
QImage unknownCharacterPicture() {
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 120, 130), 1.5, Qt::DashLine));
    p.setBrush(QColor(210, 210, 218));
    p.drawEllipse(QRectF(5, 5, 22, 22));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(16);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(90, 90, 100));
    p.drawText(QRectF(5, 5, 22, 22), Qt::AlignCenter, QStringLiteral("?"));
    return image;
}
