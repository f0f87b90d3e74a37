#pragma once

#include "tests/support/server_program.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// tesselserverd on loopback, every door on a port of its own choosing, messages
// to plain peers unspaced; the operator's console on its standard input.
class Daemon {
public:
    static constexpr int kWaitMs = 10000;
    // Starting makes or reads the TLS identity, slow in a sanitized build on a busy machine.
    static constexpr int kStartMs = 30000;

    explicit Daemon(const QStringList& extra = {}) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(serverProgram(),
                       QStringList{"--headless", "--bind", "127.0.0.1", "--port", "0",
                                   "--no-announce", "--message-spacing", "0", "--state-directory",
                                   state_.path(), "--control-socket", state_.filePath("control")} +
                           extra);
        QByteArray out;
        (void)QTest::qWaitFor(
            [&] {
                out += process_.readAllStandardOutput();
                return out.contains("the operator's controls are kept");
            },
            kStartMs);
        const QString text = QString::fromUtf8(out);
        const auto portAfter = [&text](const char* pattern) {
            return QRegularExpression(QString::fromLatin1(pattern))
                .match(text)
                .captured(1)
                .toUShort();
        };
        plain = portAfter("listening on 127\\.0\\.0\\.1:(\\d+)");
        tls = portAfter("listening for TLS on 127\\.0\\.0\\.1:(\\d+)");
        web = portAfter("page at http://127\\.0\\.0\\.1:(\\d+)/");
        log_ = out;
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_,
                         [this] { log_ += process_.readAllStandardOutput(); });
    }
    ~Daemon() {
        process_.terminate();
        process_.waitForFinished(kWaitMs);
    }
    qint64 pid() const { return process_.processId(); }
    // An operator command, as typed on the console.
    void command(const QByteArray& line) { process_.write(line + '\n'); }
    // Host messages from the operator, each to everyone.
    void say(int times) {
        const QByteArray line = "say " + QByteArray(60, 'x');
        for (int i = 0; i < times; ++i) {
            command(line);
        }
    }
    const QByteArray& log() const { return log_; }
    QString statePath() const { return state_.path(); }

    quint16 plain = 0;
    quint16 tls = 0;
    quint16 web = 0;

private:
    QTemporaryDir state_;
    QProcess process_;
    QByteArray log_;
};
