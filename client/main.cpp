#include "client/dialogs/about_dialog.h"
#include "client/window/chat_menus.h"
#include "client/window/main_window.h"
#include "platform/font_substitutes.h"
#include "platform/prompts.h"
#include "platform/sound_player.h"
#include "platform/theme_installer.h"
#include "platform/user_paths.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QRandomGenerator>
#include <QUrl>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tesselchat"));
    QApplication::setQuitOnLastWindowClosed(false);
    tessel::platform::substituteDesignFonts();
    // A new user can pick a theme at once.
    tessel::platform::installBundledThemes(tessel::platform::themesFolder());

    tessel::client::SessionState session;
    tessel::platform::MessageBoxPrompts prompts(nullptr);
    tessel::platform::EffectSoundPlayer sounds;
    tessel::client::MainWindow* window = nullptr;
    tessel::client::MainWindowServices services{
        prompts,
        sounds,
        [] { return QRandomGenerator::global()->bounded(1, 7); },
        [&window](const QString& lastPath) {
            return QFileDialog::getOpenFileName(window, {}, lastPath,
                                                QStringLiteral("Wav Files (*.WAV *.wav)"));
        },
        [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); },
    };
    tessel::client::MainWindow mainWindow(session, services);
    window = &mainWindow;
    QObject::connect(&mainWindow, &tessel::client::MainWindow::quitRequested, &app,
                     &QApplication::quit);
    QObject::connect(&mainWindow, &tessel::client::MainWindow::dialogRequested, &mainWindow,
                     [&mainWindow](int command) {
                         if (command == tessel::client::kAbout) {
                             tessel::client::AboutDialog about(&mainWindow);
                             about.exec();
                         }
                     });

    mainWindow.show();
    // The start-up sound of the original program is a fixed Windows system path;
    // other systems have no such file, so nothing is played here.
    return QApplication::exec();
}
