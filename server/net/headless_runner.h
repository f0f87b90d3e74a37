#pragma once

#include "platform/termination_signals.h"
#include "server/net/chat_listener.h"
#include "server/net/operator_console.h"

#include <QFile>
#include <QObject>
#include <QSocketNotifier>
#include <QTextStream>

namespace tessel::server {

// Serves without a window: one line per event on standard output; SIGINT or
// SIGTERM say goodbye to every connection and end the program. Lines on standard
// input are operator commands, answered on standard output.
class HeadlessRunner : public QObject {
    Q_OBJECT

public:
    explicit HeadlessRunner(QObject* parent = nullptr);

    // Starts serving; false (with the reason on standard error) when it cannot.
    bool start(const QHostAddress& address, quint16 port);

private:
    void print(const QString& line);
    void shutDown();
    void readCommands();

    ChatListener listener_;
    OperatorConsole console_{listener_};
    QFile input_;
    QSocketNotifier* inputReady_ = nullptr;
    QByteArray typed_; // what has come of a command line that is not complete yet
    platform::TerminationSignals signals_;
    QTextStream out_;
};

} // namespace tessel::server
