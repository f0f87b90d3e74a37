#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

namespace tessel::server {

// The running server's control socket, a Unix socket only its own user (or root)
// can reach: one command line per connection, answered with a status line ("0",
// or "1" when the command failed) and the answer's lines, then closed.
class ControlSocket : public QObject {
    Q_OBJECT

public:
    struct Reply {
        QStringList lines;
        bool failed = false;
    };
    using Handler = std::function<Reply(const QString& commandLine)>;

    // A client that has not sent its command this long after connecting is closed,
    // and at most this many are held at once; more are closed at once.
    static constexpr std::chrono::milliseconds kIdleLimit{30000};
    static constexpr int kMaxClients = 32;

    explicit ControlSocket(Handler handler, QObject* parent = nullptr);

    // Listens at path (its folder is made when missing); false, with why, when it cannot.
    bool listen(const QString& path, QString& error);

    // Where a server listens unless told: the service's runtime directory, else
    // $XDG_RUNTIME_DIR/tesselserver/control.
    static QString defaultPath();

private:
    void accept();

    Handler handler_;
    QLocalServer server_;
    int clients_ = 0;
};

} // namespace tessel::server
