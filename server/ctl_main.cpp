// tesselctl: runs an operator command on the running chat server through its
// control socket and prints the answer. Exit status 0 when the command was
// done, 1 when it failed, 2 when no server answers.

#include "server/admin/control_socket.h"
#include "tessel/version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kWaitMs = 5000;

enum Status { kDone = 0, kFailed = 1, kNoServer = 2 };

// The service's socket when the service runs here, else the user's own server's.
QString defaultSocket() {
    const QString service = QStringLiteral("/run/tesselserver/control");
    return QFileInfo::exists(service) ? service : tessel::server::ControlSocket::defaultPath();
}

// Sends one command and prints its answer.
Status run(const QString& socketPath, const QString& command) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(kWaitMs)) {
        QTextStream(stderr) << "tesselctl: no server answers at " << socketPath << ": "
                            << socket.errorString() << Qt::endl;
        return kNoServer;
    }
    socket.write(command.toUtf8() + '\n');
    QByteArray reply;
    while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(kWaitMs)) {
        reply += socket.readAll();
    }
    reply += socket.readAll();
    const qsizetype statusEnd = reply.indexOf('\n');
    if (statusEnd < 0) {
        QTextStream(stderr) << "tesselctl: the server at " << socketPath << " did not answer"
                            << Qt::endl;
        return kNoServer;
    }
    std::fwrite(reply.constData() + statusEnd + 1, 1,
                static_cast<std::size_t>(reply.size() - statusEnd - 1), stdout);
    std::fflush(stdout);
    return reply.left(statusEnd) == "0" ? kDone : kFailed;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tesselctl"));
    QCoreApplication::setApplicationVersion(QLatin1String(tessel::version::kVersion));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs an operator command on the running Tessel Chat server: who, rooms, "
        "say TEXT, kick NAME,\nban NAME|ADDRESS [TIME], unban NAME|ADDRESS, bans, "
        "choke NAME, unchoke NAME,\nroom add NAME, room remove NAME, fingerprint, reload, "
        "stop, help. Without a command, one command per line\nfrom standard input. Exit "
        "status 0 when done, 1 when a command failed, 2 when no server\nanswers."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption socketOption(
        QStringLiteral("socket"),
        QStringLiteral("The server's control socket (default: %1).").arg(defaultSocket()),
        QStringLiteral("path"), defaultSocket());
    parser.addOption(socketOption);
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("The command and its words."));
    parser.process(app);

    const QString socketPath = parser.value(socketOption);
    if (!parser.positionalArguments().isEmpty()) {
        return run(socketPath, parser.positionalArguments().join(QLatin1Char(' ')));
    }
    Status worst = kDone;
    QTextStream in(stdin);
    QString line;
    while (in.readLineInto(&line)) {
        if (line.trimmed().isEmpty()) {
            continue;
        }
        const Status status = run(socketPath, line);
        if (status == kNoServer) {
            return kNoServer;
        }
        worst = std::max(worst, status);
    }
    return worst;
}
