#include "client/window/mode_layout.h"

#include <QPainterPath>

namespace tessel::client {

const ModeLayout& layoutFor(SkinMode mode) {
    static const ModeLayout skinned{{697, 344},
                                    {104, 66, 420, 206},
                                    {79, 312, 442, 23},
                                    {575, 45, 95, 208},
                                    {QRect(28, 42, 22, 21), QRect(28, 83, 22, 21),
                                     QRect(28, 123, 22, 21), QRect(28, 162, 22, 21)}};
    static const ModeLayout plain{{527, 290},
                                  {10, 30, 390, 200},
                                  {10, 235, 390, 25},
                                  {405, 30, 100, 200},
                                  {QRect(405, 235, 15, 15), QRect(425, 235, 15, 15),
                                   QRect(445, 235, 15, 15), QRect(465, 235, 15, 15)}};
    return mode == SkinMode::Skinned ? skinned : plain;
}

bool inDragZone(SkinMode mode, QPoint point) {
    if (mode == SkinMode::Skinned) {
        return point.x() > 175 && point.x() < 419 && point.y() > 29 && point.y() < 70;
    }
    return point.y() < 30;
}

bool inChatModeMenuZone(QPoint point) {
    return point.x() >= 0 && point.x() < 600 && point.y() > 290 && point.y() < 355;
}

namespace {

struct RoundedShape {
    int left, top, right, bottom, cornerWidth, cornerHeight;
};

// Right and bottom are exclusive; the corners are ellipses of the given size.
constexpr std::array<RoundedShape, 8> kSkinShapes = {{
    {66, 28, 552, 295, 15, 15},  // main panel around the chat view
    {21, 35, 58, 73, 33, 33},    // disc around the display button
    {21, 76, 58, 114, 33, 33},   // disc around the options button
    {21, 116, 58, 154, 33, 33},  // disc around the tools button
    {21, 155, 58, 193, 33, 33},  // disc around the window button
    {72, 306, 537, 345, 15, 15}, // bar around the input line
    {562, 8, 685, 270, 15, 15},  // panel around the people list
    {176, 24, 418, 30, 6, 6},    // grip strip on top of the main panel
}};

} // namespace

QRegion windowRegion(SkinMode mode) {
    if (mode == SkinMode::Plain) {
        return QRegion(0, 0, 527, 290);
    }
    QRegion region;
    for (const auto& shape : kSkinShapes) {
        QPainterPath path;
        path.addRoundedRect(
            QRectF(shape.left, shape.top, shape.right - shape.left, shape.bottom - shape.top),
            shape.cornerWidth / 2.0, shape.cornerHeight / 2.0);
        region += QRegion(path.toFillPolygon().toPolygon());
    }
    return region;
}

} // namespace tessel::client
