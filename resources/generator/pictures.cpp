/*
 * Renders the program's pictures with QPainter into QImages: the icon, the login banner, the plain
 * window background and its buttons, two cursors, and per-theme backgrounds and buttons built from
 * a small list of colour palettes. Shared helpers draw the three-hexagon tile motif, shaded
 * rounded panels and flat wells. programIcon is drawn again at a larger size and scaled down
 * inside the banner and both backgrounds. Theme texture comes from a seeded generator, so each
 * palette gives the same picture on every run. asRgb turns any result into a 24-bit copy for
 * bitmap files.
 */
#include "pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdint>

namespace {

// The tessellated tile motif of the program: three interlocking hexagons.
void drawTiles(QPainter& p, QPointF centre, double radius, const QColor& a, const QColor& b,
               const QColor& c) {
    // Hexagon i gets colour i, and the caller's current pen outlines all three.
    const QColor colours[] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        // Tile centres sit 120 degrees apart, starting straight up; the sine is negated below
        // because screen y grows downward. With radius 11, each centre lies 6.82 units from
        // centre.
        const double angle = (90.0 + i * 120.0) * M_PI / 180.0;
        const QPointF tileCentre =
            centre + QPointF(std::cos(angle), -std::sin(angle)) * radius * 0.62;
        QPolygonF hexagon;
        for (int k = 0; k < 6; ++k) {
            // Vertices at 30 + 60k degrees put a corner at the top and bottom of each hexagon, 0.6
            // * radius from its centre.
            const double a2 = (k * 60.0 + 30.0) * M_PI / 180.0;
            hexagon << tileCentre + QPointF(std::cos(a2), std::sin(a2)) * radius * 0.6;
        }
        p.setBrush(colours[i]);
        p.drawPolygon(hexagon);
    }
}

// A linear congruential generator over 32 bits; unsigned wrap-around does the modulus.
class Sparkles {
public:
    explicit Sparkles(std::uint32_t seed) : state_(seed) {}
    double next() {
        state_ = state_ * 1664525U + 1013904223U;
        // The top 24 bits divided by 2^24 give a value in [0, 1).
        return static_cast<double>(state_ >> 8) / static_cast<double>(1U << 24);
    }

private:
    std::uint32_t state_;
};

void roundPanel(QPainter& p, const QRectF& rect, double radius, const QColor& fill,
                const QColor& rim) {
    // A vertical gradient, lighter at the top edge and darker at the bottom.
    QLinearGradient shade(rect.topLeft(), rect.bottomLeft());
    shade.setColorAt(0, fill.lighter(125));
    shade.setColorAt(1, fill.darker(125));
    p.setPen(QPen(rim, 2));
    p.setBrush(shade);
    // The 2-pixel rim is centred on the outline, so insetting by 1 keeps the whole stroke inside
    // rect.
    p.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
}

// A flat recessed frame, outlined darker than its fill, with 3-pixel corners.
void well(QPainter& p, const QRectF& rect, const QColor& colour) {
    p.setPen(QPen(colour.darker(160), 1));
    p.setBrush(colour);
    p.drawRoundedRect(rect, 3, 3);
}

} // namespace

QImage asRgb(const QImage& image) {
    // Any alpha channel is dropped; a premultiplied image's fully transparent pixels come out
    // black.
    return image.convertToFormat(QImage::Format_RGB888);
}

QImage programIcon(int size) {
    // Premultiplied ARGB, filled transparent, so everything outside the bubble stays see-through.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are on a 32-unit grid; size 64 doubles every length, pen widths
    // included.
    p.scale(size / 32.0, size / 32.0);
    // A speech bubble made of tiles.
    p.setPen(QPen(QColor(30, 40, 70), 1.2));
    p.setBrush(QColor(250, 250, 255));
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(1.5, 2, 29, 22), 7, 7);
    QPainterPath tail;
    tail.moveTo(7, 22);
    tail.lineTo(5, 30);
    tail.lineTo(14, 23);
    // Uniting the rounded rectangle and the tail gives one outline, with no seam where the tail
    // joins.
    p.drawPath(bubble.united(tail));
    // drawTiles keeps this thinner pen for its hexagon outlines.
    p.setPen(QPen(QColor(30, 40, 70), 0.8));
    drawTiles(p, QPointF(16, 13), 11, QColor(60, 140, 230), QColor(250, 170, 40),
              QColor(230, 70, 90));
    return image;
}

QImage loginBanner() {
    // RGB32 pixel content is undefined until the gradient fill below covers every pixel.
    QImage image(300, 100, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A diagonal gradient from the top-left corner to the bottom-right corner.
    QLinearGradient sky(0, 0, 300, 100);
    sky.setColorAt(0, QColor(25, 45, 95));
    sky.setColorAt(1, QColor(60, 110, 180));
    p.fillRect(image.rect(), sky);
    // A faint tessellated floor of hexagons.
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    p.setBrush(Qt::NoBrush);
    // The centres reach x = 325.5 and y = 108, and each hexagon has an 11.5 radius, so the grid
    // overruns all 300 by 100 pixels.
    for (int row = 0; row < 7; ++row) {
        for (int col = 0; col < 16; ++col) {
            // Odd rows shift by half the 21-pixel column spacing, so neighbouring rows interlock.
            const QPointF c(col * 21.0 + (row % 2) * 10.5, row * 18.0);
            QPolygonF hexagon;
            for (int k = 0; k < 6; ++k) {
                const double a = (k * 60.0 + 30.0) * M_PI / 180.0;
                hexagon << c + QPointF(std::cos(a), std::sin(a)) * 11.5;
            }
            p.drawPolygon(hexagon);
        }
    }
    // The icon is rendered at 128 and drawn into 64 by 64, so it is scaled down by half.
    p.drawImage(QRectF(16, 18, 64, 64), programIcon(128));
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(34);
    title.setBold(true);
    p.setFont(title);
    // This translucent black copy, 2 pixels right and down, acts as a drop shadow under the white
    // title drawn next.
    p.setPen(QColor(0, 0, 0, 90));
    p.drawText(QRectF(92, 20, 210, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tessel"));
    p.setPen(Qt::white);
    p.drawText(QRectF(90, 18, 210, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tessel"));
    QFont sub(QStringLiteral("DejaVu Sans"));
    sub.setPixelSize(18);
    p.setFont(sub);
    p.setPen(QColor(250, 200, 90));
    p.drawText(QRectF(92, 58, 200, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Chat 6.5"));
    return image;
}

QImage plainBackground() {
    // The plain-skin window background, 527 by 290; the fill below covers the whole RGB32 image.
    QImage image(527, 290, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient base(0, 0, 0, 290);
    base.setColorAt(0, QColor(205, 214, 228));
    base.setColorAt(1, QColor(168, 180, 200));
    p.fillRect(image.rect(), base);
    // Title strip: the place to grab the window.
    QLinearGradient strip(0, 0, 0, 26);
    strip.setColorAt(0, QColor(45, 75, 130));
    strip.setColorAt(1, QColor(30, 50, 95));
    // A 26-pixel dark strip across the full width, above the frames.
    p.fillRect(QRectF(0, 0, 527, 26), strip);
    // The icon is rendered at 64 and shrunk into 20 by 20 at the left of the strip.
    p.drawImage(QRectF(6, 3, 20, 20), programIcon(64));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(32, 0, 300, 26), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Tessel Chat 6.5"));
    // Frames behind the chat view, the input line, the people list and the buttons.
    well(p, QRectF(7, 27, 396, 206), QColor(140, 152, 175));
    well(p, QRectF(7, 232, 396, 31), QColor(140, 152, 175));
    well(p, QRectF(402, 27, 106, 206), QColor(140, 152, 175));
    well(p, QRectF(402, 232, 81, 21), QColor(120, 132, 158));
    return image;
}

QImage plainButton(bool down) {
    // A 16 by 15 button face; its background matches the fill of the last frame in
    // plainBackground, (120, 132, 158).
    QImage image(16, 15, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(image.rect(), QColor(120, 132, 158));
    // The pressed state moves the highlight from (7, 6) to (8.5, 8.5) and darkens both stops, so
    // the face looks pushed in.
    QRadialGradient face(QPointF(down ? 8.5 : 7, down ? 8.5 : 6), 8);
    face.setColorAt(0, down ? QColor(110, 160, 230) : QColor(235, 240, 250));
    face.setColorAt(1, down ? QColor(30, 70, 150) : QColor(120, 150, 200));
    p.setPen(QPen(QColor(30, 40, 70), 1));
    p.setBrush(face);
    p.drawEllipse(QRectF(1.5, 1, 13, 13));
    return image;
}

std::vector<CursorPicture> cursors() {
    std::vector<CursorPicture> result;
    {
        // The arrow cursor, 32 by 32, transparent outside the drawn shapes.
        QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The arrow's tip is at (1, 1), which is also the hot spot recorded below.
        QPolygonF arrow({{1, 1}, {1, 21}, {6, 16}, {10, 25}, {13, 23.5}, {9, 15}, {16, 15}});
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(QColor(40, 80, 160));
        p.drawPolygon(arrow);
        p.setPen(QPen(QColor(20, 30, 60), 0.6));
        drawTiles(p, QPointF(22, 24), 6, QColor(60, 140, 230), QColor(250, 170, 40),
                  QColor(230, 70, 90));
        result.push_back({QStringLiteral("VEX"), image, QPoint(1, 1)});
    }
    {
        QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath cross;
        // Four copies of one arrowhead and stem, turned 0, 90, 180 and 270 degrees about the image
        // centre (16, 16); the unturned head points to (16, 1).
        for (int k = 0; k < 4; ++k) {
            QTransform turn;
            turn.translate(16, 16);
            turn.rotate(k * 90);
            QPolygonF head({{0, -15}, {-5, -9}, {-2, -9}, {-2, -2}, {2, -2}, {2, -9}, {5, -9}});
            cross.addPolygon(turn.map(head));
        }
        // simplified() merges the overlapping stems into one outline, so no inner edges are
        // stroked where they cross.
        cross = cross.simplified();
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(QColor(40, 80, 160));
        p.drawPath(cross);
        // The hot spot is the centre the four arms turn about.
        result.push_back({QStringLiteral("MOVE"), image, QPoint(16, 16)});
    }
    return result;
}

std::vector<ThemePalette> themePalettes() {
    // The field order is name, fileStem, deep, panel, rim, glow, text, pattern. The pattern both
    // seeds and shapes the texture in themeBackground.
    return {
        {QStringLiteral("Midnight Tiles"), QStringLiteral("midnight"), QColor(12, 18, 44),
         QColor(36, 54, 110), QColor(120, 160, 255), QColor(255, 220, 120), QColor(220, 230, 255),
         0},
        {QStringLiteral("Meadow"), QStringLiteral("meadow"), QColor(30, 70, 30),
         QColor(90, 150, 70), QColor(235, 230, 160), QColor(255, 250, 200), QColor(250, 255, 230),
         1},
        {QStringLiteral("Ember"), QStringLiteral("ember"), QColor(40, 10, 8), QColor(130, 40, 20),
         QColor(255, 160, 60), QColor(255, 220, 120), QColor(255, 235, 210), 2},
    };
}

QImage themeBackground(const ThemePalette& theme) {
    QImage image(670, 344, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Every pixel starts as the palette's deep colour.
    p.fillRect(image.rect(), theme.deep);

    // Texture behind everything, so every shape shows the theme's character.
    Sparkles random(static_cast<std::uint32_t>(theme.pattern * 7919 + 17));
    // Each of the 420 specks draws x, y, size and alpha in that order, and pattern 1 draws a fifth
    // value for rotation, so reordering these calls changes the picture. Size runs from 0.6 to 2.8
    // and alpha from 40 to 159.
    for (int i = 0; i < 420; ++i) {
        const QPointF at(random.next() * 670, random.next() * 344);
        const double size = 0.6 + random.next() * 2.2;
        QColor colour = theme.glow;
        colour.setAlpha(40 + static_cast<int>(random.next() * 120));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        // Pattern 1 draws ellipses 2.2 times as long as they are wide, at a random angle; every
        // other pattern draws round dots.
        if (theme.pattern == 1) {
            p.save();
            p.translate(at);
            p.rotate(random.next() * 360);
            p.drawEllipse(QPointF(0, 0), size * 2.2, size);
            p.restore();
        } else {
            p.drawEllipse(at, size, size);
        }
    }

    // Shapes of the skinned window, drawn 15 pixels left of their window places
    // because the background starts at x = 15.
    const auto at = [](double left, double top, double right, double bottom) {
        // For example, at(66, 28, 552, 295) gives QRectF(51, 28, 486, 267).
        return QRectF(left - 15, top, right - left, bottom - top);
    };
    roundPanel(p, at(66, 28, 552, 295), 7, theme.panel, theme.rim);
    roundPanel(p, at(562, 8, 685, 270), 7, theme.panel, theme.rim);
    roundPanel(p, at(72, 306, 537, 345), 7, theme.panel, theme.rim);
    // Four discs, 37 wide and 38 tall, run down the left edge; the gradient radius of 19 is about
    // half a disc, going from glow at the centre to rim at the edge.
    for (const double top : {35.0, 76.0, 116.0, 155.0}) {
        const QRectF disc = at(21, top, 58, top + 38);
        QRadialGradient glow(disc.center(), 19);
        glow.setColorAt(0, theme.glow);
        glow.setColorAt(0.6, theme.panel);
        glow.setColorAt(1, theme.rim);
        p.setPen(QPen(theme.rim, 2));
        p.setBrush(glow);
        p.drawEllipse(disc.adjusted(1, 1, -1, -1));
    }
    // Grip strip: ridges that invite a drag.
    const QRectF grip = at(176, 24, 418, 30);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.rim);
    p.drawRoundedRect(grip, 3, 3);
    p.setPen(QPen(theme.deep, 1));
    // Ridges fall every 6 pixels from x = 167 while x < 399, which gives 39 lines, each stopping
    // 1.5 pixels short of the strip's top and bottom.
    for (double x = grip.left() + 6; x < grip.right() - 4; x += 6) {
        p.drawLine(QPointF(x, grip.top() + 1.5), QPointF(x, grip.bottom() - 1.5));
    }

    // Wells where the chat view, people list and input line sit, with a title.
    well(p, at(100, 62, 528, 276), theme.deep.darker(130));
    well(p, at(571, 41, 674, 257), theme.deep.darker(130));
    well(p, at(76, 309, 524, 338), theme.deep.darker(130));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    font.setBold(true);
    p.setFont(font);
    p.setPen(theme.text);
    p.drawText(at(100, 36, 528, 60), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Tessel Chat 6.5"));
    font.setPixelSize(11);
    font.setBold(false);
    p.setFont(font);
    // This uses the same rectangle as the title but right-aligned, so the theme's name sits
    // opposite the program title.
    p.drawText(at(100, 36, 528, 60), Qt::AlignVCenter | Qt::AlignRight, theme.name);
    // An 11 by 11 icon at (551, 258), rendered from 32 pixels.
    p.drawImage(QRectF(at(566, 258, 600, 270).topLeft(), QSizeF(11, 11)), programIcon(32));
    return image;
}

QImage themeButton(const ThemePalette& theme, bool down) {
    // A 22 by 21 button face on the panel colour.
    QImage image(22, 21, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(image.rect(), theme.panel);
    // The pressed state shifts the highlight from (9, 8) to (12, 12) and uses the unlightened glow
    // and a darkened panel at the 0.7 stop.
    QRadialGradient face(QPointF(down ? 12 : 9, down ? 12 : 8), 12);
    face.setColorAt(0, down ? theme.glow : theme.glow.lighter(130));
    face.setColorAt(0.7, down ? theme.panel.darker(130) : theme.panel.lighter(140));
    face.setColorAt(1, theme.rim);
    p.setPen(QPen(theme.rim.darker(150), 1));
    p.setBrush(face);
    p.drawEllipse(QRectF(1, 0.5, 20, 20));
    return image;
}
