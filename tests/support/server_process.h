#pragma once

#include <QProcess>
#include <QTemporaryDir>

// Resident memory of a running process in kilobytes, from /proc; -1 when unknown.
qint64 residentKbOf(qint64 pid);
// Its private memory (heap and stacks, not the pages of files and libraries it
// shares), in kilobytes; -1 when unknown.
qint64 privateKbOf(qint64 pid);
// Processor time a running process has used, in seconds, from /proc; -1 when unknown.
double cpuSecondsOf(qint64 pid);

// The headless server under test, started on a free loopback port. path names
// the tesselserver program.
class ServerProcess {
public:
    explicit ServerProcess(QString path) : path_(std::move(path)) {}
    ~ServerProcess();

    bool isRunning() const { return process_.state() == QProcess::Running; }
    qint64 processId() const { return process_.processId(); }

    // Starts the server; 0 when it did not say which port it listens on.
    quint16 start();
    // The TLS port it listens on beside, once started; 0 for none.
    quint16 tlsPort() const { return tlsPort_; }
    // The web door's port, once started; 0 for none.
    quint16 webPort() const { return webPort_; }

    // Starts the program's operator window serving on port (offscreen when there
    // is no display); false when nothing listens there in time.
    bool startWindow(quint16 port);

    // Resident memory in kilobytes, from /proc.
    qint64 residentKb() const;
    // Private memory in kilobytes, from /proc.
    qint64 privateKb() const;

    // Processor time used so far, in seconds, from /proc.
    double cpuSeconds() const;

private:
    QString path_;
    QTemporaryDir state_; // the server's rooms and bans, apart from everyone else's
    QProcess process_;
    quint16 tlsPort_ = 0;
    quint16 webPort_ = 0;
};
