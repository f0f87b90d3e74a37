#pragma once

#include <QProcess>

// The headless server under test, started on a free loopback port.
class ServerProcess {
public:
    ~ServerProcess();

    // Starts the server; 0 when it did not say which port it listens on.
    quint16 start();

    // Resident memory in kilobytes, from /proc.
    qint64 residentKb() const;

    // Processor time used so far, in seconds, from /proc.
    double cpuSeconds() const;

private:
    QProcess process_;
};
