#pragma once

#include <QObject>

class QSocketNotifier;

namespace tessel::platform {

// Turns SIGINT and SIGTERM into a Qt signal delivered on the event loop, so a
// program can say goodbye to its peers before it ends. One instance per process.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void terminationRequested();

private:
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace tessel::platform
