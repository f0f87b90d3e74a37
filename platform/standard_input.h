#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace tessel::platform {

// Gives every descriptor of standard input, output and error that the program was
// started without a harmless stand-in (the null device), so no file or socket
// the program opens later is taken for one of them. Call first thing in main.
void keepStandardDescriptorsOpen();

// Lines typed on standard input, read only when something has come, one read
// at a time, so the event loop never waits on it. Whatever standard input is (a
// terminal, a pipe, a file, the null device, nothing at all), its end or an
// error ends the reading and nothing else.
class StandardInput : public QObject {
    Q_OBJECT

public:
    explicit StandardInput(QObject* parent = nullptr);

    // Stops reading; no more lines are reported.
    void close();

signals:
    void lineReceived(const QString& line);
    void ended();

private:
    void readAvailable();

    QSocketNotifier* notifier_ = nullptr;
    QByteArray typed_; // what has come of a line that is not complete yet
};

} // namespace tessel::platform
