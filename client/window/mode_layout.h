#pragma once

#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <array>

// Where everything of the main window sits in its two looks, and which parts of
// the window react to the mouse.
namespace tessel::client {

enum class SkinMode { Plain, Skinned };

enum ButtonId { kDisplayButton = 1, kOptionsButton = 10, kToolsButton = 11, kWindowButton = 12 };
inline constexpr std::array<int, 4> kButtonIds = {kDisplayButton, kOptionsButton, kToolsButton,
                                                  kWindowButton};

struct ModeLayout {
    QSize windowSize;
    QRect chatView;
    QRect inputLine;
    QRect peopleList;
    std::array<QRect, 4> buttons; // in the order of kButtonIds
};

const ModeLayout& layoutFor(SkinMode mode);

// Where a theme background is drawn in skinned mode.
inline constexpr QPoint kSkinOrigin{15, 0};

// Presses here move the window.
bool inDragZone(SkinMode mode, QPoint point);

// A right click here opens the chat mode menu.
bool inChatModeMenuZone(QPoint point);

// The see-through shape of each look: eight rounded shapes when skinned, the
// whole rectangle when plain.
QRegion windowRegion(SkinMode mode);

} // namespace tessel::client
