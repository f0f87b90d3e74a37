// tesselserverd: the chat server without any window, for a box without a
// display and for running as a service. It links Qt Core and Network only.

#include "platform/server_tuning.h"
#include "platform/standard_input.h"
#include "server/service/headless_runner.h"
#include "tessel/version.h"

#include <QCommandLineParser>
#include <QCoreApplication>

int main(int argc, char* argv[]) {
    tessel::platform::keepStandardDescriptorsOpen();
    // The daemon uses nothing built on GLib; Qt's own event loop wakes up less
    // and does less per wake-up than GLib's (for the threads Qt starts itself).
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) {
        qputenv("QT_NO_GLIB", "1");
    }
    // The main thread watches every connection.
    tessel::platform::useScalableLoopForMainThread();
    // Sending a line to every receiver goes on without a switch of tasks for
    // each receiver it wakes on the same machine.
    tessel::platform::requestTimeSlice(std::chrono::milliseconds(10));
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tesselserverd"));
    QCoreApplication::setApplicationVersion(QLatin1String(tessel::version::kVersion));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Tessel Chat Server daemon: serves Tessel Chat clients at once, without a "
                       "window,\nexactly as tesselserver --headless does.\n") +
        tessel::server::headlessDescription());
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption headless(
        QStringLiteral("headless"),
        QStringLiteral("Accepted, so the daemon takes tesselserver's command line; it always "
                       "serves headless."));
    parser.addOption(headless);
    tessel::server::ServeOptions options;
    options.addTo(parser);
    parser.process(app);
    if (!options.read(parser)) {
        return 2;
    }
    return tessel::server::serveHeadless(options);
}
