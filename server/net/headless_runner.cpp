/*
 * Runs the chat listener without a window. Each logged event is printed with a time stamp to
 * standard output, and each line on standard input goes to the operator console, whose answer
 * lines are printed. A console stop answer and a termination signal both lead to shutDown, which
 * acts only once: it closes input, stops the listener, and ends the event loop kGoodbyeMs later so
 * closing notices can still leave.
 */
#include "server/net/headless_runner.h"

#include <QCoreApplication>
#include <QTime>
#include <QTimer>
#include <cstdio>

namespace tessel::server {

namespace {
// Time the closing notices get to leave before the program ends.
constexpr int kGoodbyeMs = 200;
} // namespace

HeadlessRunner::HeadlessRunner(QObject* parent) : QObject(parent), out_(stdout) {
    connect(&listener_, &ChatListener::eventLogged, this, &HeadlessRunner::print);
    connect(&signals_, &platform::TerminationSignals::terminationRequested, this,
            &HeadlessRunner::shutDown);
    // When the input ends, the server goes on serving.
    connect(&input_, &platform::StandardInput::lineReceived, this, &HeadlessRunner::runCommand);
}

void HeadlessRunner::runCommand(const QString& line) {
    const auto answer = console_.run(line);
    for (const QString& text : answer.lines) {
        // Qt::endl flushes, so each answer line appears at once.
        out_ << text << Qt::endl;
    }
    if (answer.stop) {
        shutDown();
    }
}

bool HeadlessRunner::start(const QHostAddress& address, quint16 port) {
    if (!listener_.start(address, port)) {
        // A failure to start goes to standard error, unstamped, rather than through print.
        QTextStream(stderr) << "tesselserver: cannot listen on " << address.toString() << ":"
                            << port << ": " << listener_.errorString() << Qt::endl;
        return false;
    }
    print(QStringLiteral("Tessel Chat Server listening on %1:%2")
              .arg(address.toString())
              .arg(listener_.port()));
    return true;
}

void HeadlessRunner::print(const QString& line) {
    out_ << QTime::currentTime().toString(QStringLiteral("HH:mm:ss ")) << line << Qt::endl;
}

void HeadlessRunner::shutDown() {
    // A signal and a stop command can both arrive; the second call does nothing.
    if (shuttingDown_) {
        return;
    }
    shuttingDown_ = true;
    input_.close();
    print(QStringLiteral("shutting down"));
    listener_.stop();
    // The delay gives the stopped listener's goodbyes time to be written before the loop exits.
    QTimer::singleShot(kGoodbyeMs, qApp, [] { QCoreApplication::exit(0); });
}

} // namespace tessel::server
