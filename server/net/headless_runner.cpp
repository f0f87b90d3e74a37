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
    // Read only when something has come, so the event loop never waits on input.
    if (input_.open(stdin, QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        inputReady_ = new QSocketNotifier(input_.handle(), QSocketNotifier::Read, this);
        connect(inputReady_, &QSocketNotifier::activated, this, &HeadlessRunner::readCommands);
    }
}

void HeadlessRunner::readCommands() {
    const QByteArray chunk = input_.read(4096);
    if (chunk.isEmpty()) {
        // End of input: the server goes on serving.
        inputReady_->setEnabled(false);
        return;
    }
    typed_ += chunk;
    qsizetype newline = 0;
    while ((newline = typed_.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(typed_.left(newline));
        typed_.remove(0, newline + 1);
        const auto answer = console_.run(line);
        for (const QString& text : answer.lines) {
            out_ << text << Qt::endl;
        }
        if (answer.stop) {
            inputReady_->setEnabled(false);
            shutDown();
            return;
        }
    }
}

bool HeadlessRunner::start(const QHostAddress& address, quint16 port) {
    if (!listener_.start(address, port)) {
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
    print(QStringLiteral("shutting down"));
    listener_.stop();
    QTimer::singleShot(kGoodbyeMs, qApp, [] { QCoreApplication::exit(0); });
}

} // namespace tessel::server
