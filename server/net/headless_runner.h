#pragma once

#include "platform/standard_input.h"
#include "platform/termination_signals.h"
#include "server/net/chat_listener.h"
#include "server/net/operator_console.h"

#include <QObject>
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

    void setMaxPerAddress(int count) { listener_.setMaxPerAddress(count); }

private:
    void print(const QString& line);
    void shutDown();
    void runCommand(const QString& line);

    ChatListener listener_;
    OperatorConsole console_{listener_};
    platform::StandardInput input_;
    platform::TerminationSignals signals_;
    bool shuttingDown_ = false;
    QTextStream out_;
};

} // namespace tessel::server
