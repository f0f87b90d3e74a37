// Draws the chat client's main window in both looks, with a shipped theme and a
// filled people list, into the PNG files the README shows.

#include "client/session/client_settings.h"
#include "client/window/main_window.h"
#include "client/window/people_list.h"
#include "platform/font_substitutes.h"
#include "platform/prompts.h"
#include "platform/sound_player.h"
#include "platform/theme_installer.h"
#include "platform/user_paths.h"

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextEdit>

namespace {

class SilentPrompts : public tessel::platform::Prompts {
public:
    void tell(const QString&, const QString&, Icon) override {}
    bool ask(const QString&, const QString&, Icon) override { return false; }
};

class SilentSounds : public tessel::platform::SoundPlayer {
public:
    void play(const QString&) override {}
};

// The window as a user sees it: what lies outside its shape is see-through.
QImage shaped(QWidget& window) {
    QImage image = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRegion shape = window.mask().isEmpty() ? QRegion(window.rect()) : window.mask();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!shape.contains(QPoint(x, y))) {
                image.setPixel(x, y, qRgba(0, 0, 0, 0));
            }
        }
    }
    return image;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        return 2;
    }
    tessel::platform::substituteDesignFonts();
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    tessel::platform::installBundledThemes(tessel::platform::themesFolder());
    tessel::client::writeSetting(tessel::client::kBackgroundKey, "midnight_bg.bmp");
    tessel::client::writeSetting(tessel::client::kButtonUpKey, "midnight_up.bmp");
    tessel::client::writeSetting(tessel::client::kButtonDownKey, "midnight_down.bmp");

    SilentPrompts prompts;
    SilentSounds sounds;
    tessel::client::SessionState session{"Bob", "3", "The Lobby"};
    tessel::client::MainWindow window(session, {prompts, sounds, [] { return 1; },
                                                [](const QString&) { return QString(); },
                                                [](const QString&) {
                                                }});
    auto& people = window.peopleList();
    people.addPerson(1, 3, "Bob");
    people.addPerson(2, 12, "Alice");
    people.addPerson(3, 17, "Clover");
    people.addPerson(4, 9, "Merlin");
    window.chatView().setHtml(
        "<span style='color:#0000ff'>&lt;vexhost&gt; Now Chatting in \"The Lobby\"<br>"
        "&lt;Bob&gt; hi Alice, how are you today?<br>"
        "&lt;Alice&gt; great, thanks! want to play a game?<br>"
        "&lt;vexhost&gt; Clover waves.</span>");
    window.show();

    const QString folder = QString::fromLocal8Bit(argv[1]);
    bool ok = shaped(window).save(folder + "/client-plain.png");
    window.setMode(tessel::client::SkinMode::Skinned);
    ok = shaped(window).save(folder + "/client-skinned.png") && ok;
    return ok ? 0 : 1;
}
