#pragma once

#include "platform/termination_signals.h"
#include "server/net/chat_listener.h"

#include <QObject>
#include <QTextStream>

namespace tessel::server {

// Serves without a window: one line per event on standard output; SIGINT or
// SIGTERM say goodbye to every connection and end the program.
class HeadlessRunner : public QObject {
    Q_OBJECT

public:
    explicit HeadlessRunner(QObject* parent = nullptr);

    // Starts serving; false (with the reason on standard error) when it cannot.
    bool start(const QHostAddress& address, quint16 port);

private:
    void print(const QString& line);
    void shutDown();

    ChatListener listener_;
    platform::TerminationSignals signals_;
    QTextStream out_;
};

} // namespace tessel::server
