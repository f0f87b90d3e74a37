#include "tests/support/server_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>
#include <unistd.h>

ServerProcess::~ServerProcess() {
    process_.terminate();
    process_.waitForFinished(3000);
}

quint16 ServerProcess::start() {
    // Its event lines are not needed; they would only fill a pipe.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Every peer of the tests comes from this machine.
    process_.start(path_, {"--headless", "--bind", "127.0.0.1", "--port", "0", "--max-per-address",
                           "49", "--state-directory", state_.path(), "--control-socket",
                           state_.path() + "/control"});
    if (!process_.waitForStarted(5000)) {
        return 0;
    }
    const QRegularExpression listening("listening on 127\\.0\\.0\\.1:(\\d+)");
    const QRegularExpression listeningTls("listening for TLS on 127\\.0\\.0\\.1:(\\d+)");
    const QRegularExpression page("page at http://127\\.0\\.0\\.1:(\\d+)/");
    QByteArray out;
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        process_.waitForReadyRead(100);
        out += process_.readAllStandardOutput();
        const auto match = listening.match(QString::fromUtf8(out));
        // Where it keeps its rooms, bans and controls is said after every port it listens on.
        if (match.hasMatch() && out.contains("the operator's controls are kept")) {
            tlsPort_ = listeningTls.match(QString::fromUtf8(out)).captured(1).toUShort();
            webPort_ = page.match(QString::fromUtf8(out)).captured(1).toUShort();
            // From here on the output is thrown away as it comes.
            QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_,
                             [this] { process_.readAllStandardOutput(); });
            return match.captured(1).toUShort();
        }
    }
    return 0;
}

bool ServerProcess::startWindow(quint16 port) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("DISPLAY"))) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    process_.setProcessEnvironment(environment);
    // The window has nothing to say that the measurement needs.
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(QProcess::nullDevice());
    process_.start(path_, {"--serve", "--bind", "127.0.0.1", "--port", QString::number(port),
                           "--max-per-address", "49", "--state-directory", state_.path(),
                           "--control-socket", state_.path() + "/control"});
    if (!process_.waitForStarted(5000)) {
        return false;
    }
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(200)) {
            probe.abort();
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}

namespace {

// A figure in KB from /proc/PID/status, or -1.
qint64 statusKbOf(qint64 pid, const QByteArray& field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(field.size()).trimmed().split(' ').front().toLongLong();
        }
    }
    return -1;
}

} // namespace

qint64 residentKbOf(qint64 pid) {
    return statusKbOf(pid, "VmRSS:");
}

qint64 privateKbOf(qint64 pid) {
    return statusKbOf(pid, "RssAnon:");
}

double cpuSecondsOf(qint64 pid) {
    // The scheduler's own count, in nanoseconds for each thread, where the
    // system keeps it: the clock ticks of /proc/PID/stat are too coarse for a
    // figure per line.
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    double seconds = 0;
    bool counted = false;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly)) {
            seconds += schedstat.readAll().split(' ').front().toDouble() / 1e9;
            counted = true;
        }
    }
    if (counted) {
        return seconds;
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // Fields after the command name, which is in brackets and may hold blanks.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
}

qint64 ServerProcess::residentKb() const {
    return residentKbOf(process_.processId());
}

qint64 ServerProcess::privateKb() const {
    return privateKbOf(process_.processId());
}

double ServerProcess::cpuSeconds() const {
    return cpuSecondsOf(process_.processId());
}
