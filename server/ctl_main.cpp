// tesselctl: runs an operator command on the running chat server through its
// control socket and prints the answer. Exit status 0 when the command was
// done, 1 when it failed, 2 when no server answers. It needs nothing but the
// C++ library, so it runs wherever the server's socket can be reached.

#include "server/admin/control_path.h"
#include "server/admin/operator_commands.h"
#include "tessel/version.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// How long each poll waits: a server silent this long ends the reading of its reply, or makes a
// send fail.
constexpr int kWaitMs = 5000;

// Ordered so that std::max over several commands keeps the worst status.
enum Status { kDone = 0, kFailed = 1, kNoServer = 2 };

// The service's socket when the service runs here, else the user's own server's.
std::string defaultSocket() {
    struct stat info {};
    // Only the existence of something at the service path is checked; its kind is not.
    return ::stat(tessel::server::kServiceControlPath, &info) == 0
               ? std::string(tessel::server::kServiceControlPath)
               : tessel::server::defaultControlPath();
}

void usage(std::ostream& out) {
    out << "Usage: tesselctl [options] [command [word...]]\n"
           "Runs an operator command on the running Tessel Chat server and says what it did.\n"
           "Without a command, one command per line from standard input. Exit status 0\n"
           "when done, 1 when a command failed, 2 when no server answers.\n\n"
           "Commands:\n";
    // One help line for each entry of the shared operator command table.
    for (const auto& command : tessel::server::kOperatorCommands) {
        out << "  " << tessel::server::helpLineOf(command) << '\n';
    }
    out << "\nOptions:\n"
           "  -h, --help         Displays help on commandline options.\n"
           "  -v, --version      Displays version information.\n"
           "  --socket <path>    The server's control socket (default: "
        << defaultSocket() << ").\n";
}

// Waits until socket is ready for events; false on a timeout or an error.
bool waitFor(int socket, short events) {
    pollfd watched{socket, events, 0};
    int ready = 0;
    // poll is retried after a signal. A timeout returns 0 and any other error returns -1, and both
    // give false.
    do {
        ready = ::poll(&watched, 1, kWaitMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

// Owns one socket descriptor and closes it when destroyed; copying is deleted so that it is closed
// once. A negative descriptor from a failed socket() is not closed.
class Connection {
public:
    explicit Connection(int socket) : socket_(socket) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        if (socket_ >= 0) {
            ::close(socket_);
        }
    }
    int get() const { return socket_; }

private:
    int socket_;
};

bool sendAll(int socket, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (!waitFor(socket, POLLOUT)) {
            return false;
        }
        // MSG_NOSIGNAL makes a peer that has closed give an error instead of raising SIGPIPE.
        const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EINTR && errno != EAGAIN) {
            return false;
        }
        // After EINTR or EAGAIN, n is negative and adds nothing, and the loop waits and sends
        // again.
        sent += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    return true;
}

// Sends one command and prints its answer.
Status run(const std::string& socketPath, const std::string& command) {
    const auto noServer = [&](const std::string& why) {
        std::cerr << "tesselctl: no server answers at " << socketPath << ": " << why << '\n';
        return kNoServer;
    };
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path also needs room for the terminating zero, which is why the copy below takes size()
    // + 1 bytes.
    if (socketPath.size() >= sizeof(address.sun_path)) {
        return noServer("the path is too long for a socket");
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const Connection connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (connection.get() < 0) {
        return noServer(std::strerror(errno));
    }
    if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) !=
        0) {
        // What went wrong, and what to do about it.
        const int why = errno;
        if (why == ENOENT) {
            return noServer("there is no socket there; is the server running? (--socket PATH "
                            "names another server's)");
        }
        if (why == ECONNREFUSED) {
            return noServer("the socket is there but nothing answers: a server that stopped left "
                            "it behind, or it is another program's (--socket PATH names another)");
        }
        return noServer(std::strerror(why));
    }
    // The command goes out as one line. The reply is then collected until the server closes the
    // connection, recv fails, or nothing arrives for kWaitMs.
    if (!sendAll(connection.get(), command + '\n')) {
        return noServer("the command could not be sent");
    }
    std::string reply;
    char buffer[4096];
    while (waitFor(connection.get(), POLLIN)) {
        const ssize_t n = ::recv(connection.get(), buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A zero from recv means the server closed the connection after its answer.
        if (n <= 0) {
            break;
        }
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    // The first line of the reply is the status, and everything after it is printed unchanged.
    // Example: "1\nno such user\n" prints "no such user" and gives kFailed.
    const std::size_t statusEnd = reply.find('\n');
    if (statusEnd == std::string::npos) {
        std::cerr << "tesselctl: the server at " << socketPath << " did not answer\n";
        return kNoServer;
    }
    std::cout << reply.substr(statusEnd + 1) << std::flush;
    // Only a status line of exactly "0" counts as done. "00" or "0 " count as failed.
    return reply.compare(0, statusEnd, "0") == 0 ? kDone : kFailed;
}

// Strips spaces, tabs and carriage returns, so input with CRLF line ends works. An all-blank line
// becomes empty.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

int main(int argc, char* argv[]) {
    std::string socketPath;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Once the first word is taken, later arguments belong to the command even if they start
        // with '-'. An empty argument also starts the command.
        if (!words.empty() || argument.empty() || argument.front() != '-') {
            words.push_back(argument);
        } else if (argument == "-h" || argument == "--help") {
            usage(std::cout);
            return kDone;
        } else if (argument == "-v" || argument == "--version") {
            std::cout << "tesselctl " << tessel::version::kVersion << '\n';
            return kDone;
        } else if (argument == "--socket" && i + 1 < argc) {
            socketPath = argv[++i];
        } else if (argument.rfind("--socket=", 0) == 0) {
            // 9 is the length of "--socket=".
            socketPath = argument.substr(9);
        } else {
            std::cerr << "tesselctl: unknown option " << argument << "\n\n";
            usage(std::cerr);
            return kNoServer;
        }
    }
    // An empty path, including one from "--socket=", falls back to the default.
    if (socketPath.empty()) {
        socketPath = defaultSocket();
    }
    if (!words.empty()) {
        std::string command = words.front();
        for (std::size_t i = 1; i < words.size(); ++i) {
            command += ' ' + words[i];
        }
        return run(socketPath, command);
    }
    // In standard-input mode each non-blank line is its own connection. The worst status is kept,
    // but a server that does not answer stops the loop at once.
    Status worst = kDone;
    std::string line;
    while (std::getline(std::cin, line)) {
        line = trimmed(line);
        if (line.empty()) {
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
