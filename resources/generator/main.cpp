// Draws every picture and synthesises every sound of Tessel Chat into the
// resources folder given on the command line, with a contact sheet of them all.

#include "characters.h"
#include "pictures.h"
#include "sounds.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QTextStream>

namespace {

// Makes the target folder first, since QImage::save does not; on failure it names the path on
// standard error and returns false, which main folds into its exit status.
bool save(const QImage& image, const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!image.save(path)) {
        QTextStream(stderr) << "cannot write " << path << Qt::endl;
        return false;
    }
    return true;
}

// Writes the text as UTF-8; unlike save it prints nothing when the file cannot be opened, and it
// needs its folder to exist already, which the theme images' saves make first.
bool writeText(const QString& path, const QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(text.toUtf8());
    return true;
}

// Lays images left to right on a fixed 1100 by 2600 canvas, wrapping when the next would pass 10
// pixels from the right edge; each slot is at least 60 wide plus a 12-pixel gap, with its label
// below. finish crops the height to what was used.
class ContactSheet {
public:
    ContactSheet() : sheet_(1100, 2600, QImage::Format_RGB32) {
        sheet_.fill(QColor(236, 236, 240));
        painter_.begin(&sheet_);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(10);
        painter_.setFont(font);
    }

    void place(const QImage& image, const QString& label) {
        if (x_ + image.width() > sheet_.width() - 10) {
            newRow();
        }
        // A faint magenta backing marks each image's bounds, so its transparent parts show where
        // they fall.
        painter_.fillRect(QRect(x_, y_, image.width(), image.height()), QColor(255, 0, 255, 40));
        painter_.drawImage(x_, y_, image);
        painter_.setPen(QColor(40, 40, 50));
        painter_.drawText(QRect(x_, y_ + image.height() + 2, std::max(image.width(), 60), 14),
                          Qt::AlignLeft, label);
        x_ += std::max(image.width(), 60) + 12;
        // Row height is the tallest image so far plus 20 for its label line.
        rowHeight_ = std::max(rowHeight_, image.height() + 20);
    }

    // A second call in a row still moves down by 6, since rowHeight_ is then 0.
    void newRow() {
        x_ = 10;
        y_ += rowHeight_ + 6;
        rowHeight_ = 0;
    }

    // The painter is ended before the sheet is copied; the copy keeps everything down to 10 pixels
    // below the last row.
    QImage finish() {
        painter_.end();
        return sheet_.copy(0, 0, sheet_.width(), y_ + rowHeight_ + 10);
    }

private:
    QImage sheet_;
    QPainter painter_;
    int x_ = 10;
    int y_ = 10;
    int rowHeight_ = 0;
};

} // namespace

// Returns 2 on wrong usage, 1 if any file failed, else 0; every file is still attempted after a
// failure, since ok only accumulates.
int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: tessel_resource_generator <resources folder>" << Qt::endl;
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    bool ok = true;
    ContactSheet sheet;

    ok &= save(programIcon(32), out.filePath("icons/100.png"));
    ok &= save(programIcon(256), out.filePath("icons/100-256.png"));
    sheet.place(programIcon(32), "icon 100");
    for (const auto& cursor : cursors()) {
        ok &= save(cursor.image, out.filePath("cursors/" + cursor.name + ".png"));
        sheet.place(cursor.image, "cursor " + cursor.name);
    }
    ok &= save(asRgb(plainButton(false)), out.filePath("bitmaps/109.bmp"));
    ok &= save(asRgb(plainButton(true)), out.filePath("bitmaps/110.bmp"));
    sheet.place(plainButton(false), "109");
    sheet.place(plainButton(true), "110");
    sheet.newRow();

    for (const auto& character : characterPictures()) {
        ok &= save(character.image, out.filePath(QString("characters/%1.png").arg(character.id)));
        sheet.place(character.image, QString("%1 %2").arg(character.id).arg(character.name));
        // Wraps the sheet after 1009, so the twenty characters fill two rows of ten.
        if (character.id == 1009) {
            sheet.newRow();
        }
    }
    ok &= save(unknownCharacterPicture(), out.filePath("characters/unknown.png"));
    sheet.place(unknownCharacterPicture(), "unknown");
    sheet.newRow();

    ok &= save(asRgb(loginBanner()), out.filePath("bitmaps/107.bmp"));
    sheet.place(loginBanner(), "banner 107");
    ok &= save(asRgb(plainBackground()), out.filePath("bitmaps/108.bmp"));
    sheet.place(plainBackground(), "plain background 108");
    sheet.newRow();

    for (const auto& theme : themePalettes()) {
        const QString stem = out.filePath("themes/" + theme.fileStem);
        ok &= save(asRgb(themeBackground(theme)), stem + "_bg.bmp");
        ok &= save(asRgb(themeButton(theme, false)), stem + "_up.bmp");
        ok &= save(asRgb(themeButton(theme, true)), stem + "_down.bmp");
        // Each theme gets a text file naming its three bitmaps by stem, with CRLF line ends.
        ok &=
            writeText(stem + ".thm",
                      QString("[Tessel Chat 6.5 Theme]\r\nTheme Name=%1\r\nBackground=%2_bg.bmp\r\n"
                              "Button-Up=%2_up.bmp\r\nButton-Down=%2_down.bmp\r\n")
                          .arg(theme.name, theme.fileStem));
        sheet.place(themeBackground(theme), "theme " + theme.name);
        sheet.place(themeButton(theme, false), "up");
        sheet.place(themeButton(theme, true), "down");
        sheet.newRow();
    }

    for (const auto& sound : clientSounds()) {
        // The sound folders are made here, before each wave file is written into them.
        QDir().mkpath(out.filePath("sounds/client"));
        ok &= writeWave(out.filePath("sounds/client/" + sound.name + ".wav"), sound.format,
                        sound.samples);
    }
    for (const auto& sound : serverSounds()) {
        QDir().mkpath(out.filePath("sounds/server"));
        ok &= writeWave(out.filePath("sounds/server/" + sound.name + ".wav"), sound.format,
                        sound.samples);
    }

    ok &= save(sheet.finish(), out.filePath("contact-sheet.png"));
    return ok ? 0 : 1;
}
