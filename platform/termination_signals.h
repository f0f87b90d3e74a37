#pragma once

#include <QObject>

class QSocketNotifier;

namespace tessel::platform {

// Turns SIGINT and SIGTERM into a Qt signal delivered on the event loop, so a
// program can say goodbye to its peers before it ends, and SIGHUP, when asked,
// into a request to reload. One instance per process.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // SIGHUP asks to read the configuration again instead of ending the program.
    void catchReload();

signals:
    void terminationRequested();
    void reloadRequested();

private:
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace tessel::platform
