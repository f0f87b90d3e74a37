#include "server/admin/control_socket.h"

#include "platform/operator_files.h"
#include "server/admin/control_path.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

namespace tessel::server {

namespace {
// A command line is short; anything longer is no command.
constexpr qint64 kLongestCommand = 4096;
} // namespace

ControlSocket::ControlSocket(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
    // Only the server's own user may connect (root always can).
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &ControlSocket::accept);
}

QString ControlSocket::defaultPath() {
    return QString::fromStdString(defaultControlPath());
}

bool ControlSocket::listen(const QString& path, QString& error) {
    platform::makePrivateFolder(QFileInfo(path).absolutePath());
    // A socket left by a server that did not end cleanly would keep this one out.
    QLocalServer::removeServer(path);
    if (!server_.listen(path)) {
        error = server_.errorString();
        return false;
    }
    return true;
}

void ControlSocket::accept() {
    while (QLocalSocket* peer = server_.nextPendingConnection()) {
        // Clients that hold on without a word keep nobody else out.
        if (clients_ >= kMaxClients) {
            peer->abort();
            peer->deleteLater();
            continue;
        }
        ++clients_;
        peer->setParent(this);
        connect(peer, &QObject::destroyed, this, [this] { --clients_; });
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        QTimer::singleShot(kIdleLimit, peer, [peer] {
            peer->abort();
            peer->deleteLater();
        });
        QPointer<QLocalSocket> guarded(peer);
        connect(peer, &QLocalSocket::readyRead, this, [this, guarded] {
            if (!guarded || !guarded->canReadLine()) {
                if (guarded && guarded->bytesAvailable() > kLongestCommand) {
                    guarded->abort();
                }
                return;
            }
            const QString command = QString::fromUtf8(guarded->readLine()).trimmed();
            const Reply reply = handler_(command);
            if (!guarded) {
                return;
            }
            QByteArray answer = reply.failed ? "1\n" : "0\n";
            for (const QString& line : reply.lines) {
                answer += line.toUtf8() + '\n';
            }
            guarded->write(answer);
            guarded->disconnectFromServer();
        });
    }
}

} // namespace tessel::server
