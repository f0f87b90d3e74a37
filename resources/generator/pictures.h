#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <vector>

QImage programIcon(int size);  // icon 100
QImage loginBanner();          // bitmap 107, 300 x 100
QImage plainBackground();      // bitmap 108, 527 x 290
QImage plainButton(bool down); // bitmaps 109 and 110, 16 x 15

struct CursorPicture {
    QString name;
    QImage image;
    QPoint hotSpot;
};
std::vector<CursorPicture> cursors(); // "VEX" and "MOVE"

struct ThemePalette {
    QString name;     // shown in the theme list
    QString fileStem; // files are <stem>.thm, <stem>_bg.bmp, <stem>_up.bmp, <stem>_down.bmp
    QColor deep, panel, rim, glow, text;
    int pattern; // 0 stars, 1 leaves, 2 embers
};
std::vector<ThemePalette> themePalettes();
QImage themeBackground(const ThemePalette& theme);        // 670 x 344
QImage themeButton(const ThemePalette& theme, bool down); // 22 x 21

// 24-bit copy for bitmap files.
QImage asRgb(const QImage& image);
