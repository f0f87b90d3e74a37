#pragma once

#include <QProcess>

// The headless server under test, started on a free loopback port. path names
// the tesselserver program.
class ServerProcess {
public:
    explicit ServerProcess(QString path) : path_(std::move(path)) {}
    ~ServerProcess();

    bool isRunning() const { return process_.state() == QProcess::Running; }

    // Starts the server; 0 when it did not say which port it listens on.
    quint16 start();

    // Resident memory in kilobytes, from /proc.
    qint64 residentKb() const;

    // Processor time used so far, in seconds, from /proc.
    double cpuSeconds() const;

private:
    QString path_;
    QProcess process_;
};
