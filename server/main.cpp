/*
 * Starts the server with its operator window, or without it. A plain scan of argv for --headless,
 * help or version chooses between QCoreApplication and QApplication before Qt parses anything,
 * since those paths need no display. After the shared ServeOptions are read (exit 2 when read
 * rejects them), --headless hands over to serveHeadless. Otherwise the window is built with
 * message-box prompts and effect sounds, and either startServing (for --serve) or offerAddress is
 * queued to run once the event loop starts.
 */
#include "platform/font_substitutes.h"
#include "platform/prompts.h"
#include "platform/sound_player.h"
#include "platform/standard_input.h"
#include "server/service/headless_runner.h"
#include "server/window/server_window.h"
#include "tessel/version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <cstring>
#include <memory>

int main(int argc, char* argv[]) {
    tessel::platform::keepStandardDescriptorsOpen();
    bool windowless = false;
    for (int i = 1; i < argc; ++i) {
        for (const char* option :
             {"--headless", "--help", "-h", "--help-all", "-?", "--version", "-v"}) {
            // An exact comparison, so only these spellings as whole arguments pick the windowless
            // path.
            windowless = windowless || std::strcmp(argv[i], option) == 0;
        }
    }
    // Headless serving, the help and the version need no display at all.
    const std::unique_ptr<QCoreApplication> app =
        windowless ? std::make_unique<QCoreApplication>(argc, argv)
                   : std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tesselserver"));
    QCoreApplication::setApplicationVersion(QLatin1String(tessel::version::kVersion));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Tessel Chat Server: the room-based chat server for Tessel Chat clients.\n"
                       "Without options it opens the operator window. With --headless it serves "
                       "at once\nwithout a window (tesselserverd does the same without linking "
                       "any window code).\n") +
        tessel::server::headlessDescription());
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption headless(QStringLiteral("headless"),
                                      QStringLiteral("Serve at once, without a window."));
    parser.addOption(headless);
    const QCommandLineOption serve(
        QStringLiteral("serve"),
        QStringLiteral("Open the operator window serving at once, as if Start were pressed."));
    parser.addOption(serve);
    tessel::server::ServeOptions options;
    options.addTo(parser);
    // process() itself prints the help or version and exits for those options, which is why they
    // can run under a QCoreApplication.
    parser.process(*app);
    if (!options.read(parser)) {
        return 2;
    }
    if (parser.isSet(headless)) {
        return tessel::server::serveHeadless(options);
    }

    QGuiApplication::setDesktopFileName(QStringLiteral("org.tesselchat.TesselServer"));
    tessel::platform::substituteDesignFonts();
    tessel::platform::MessageBoxPrompts prompts(nullptr);
    tessel::platform::EffectSoundPlayer sounds;
    // The window starts from the first of the configured addresses, with the configured port.
    tessel::server::ServerWindow window(prompts, sounds, options.settings.addresses().front(),
                                        options.settings.port);
    window.setMaxPerAddress(options.settings.maxPerAddress);
    window.show();
    if (parser.isSet(serve)) {
        // A zero-delay single shot runs only once exec() has started the event loop, after the
        // window is shown.
        QTimer::singleShot(0, &window, [&window] { window.startServing(); });
    } else {
        QTimer::singleShot(0, &window, [&window] { window.offerAddress(); });
    }
    window.exec();
    // The exit status is 0 however the window was closed.
    return 0;
}
