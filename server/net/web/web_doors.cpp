/*
 * Opens one WebDoor per address, all kept in the Open struct, and re-emits each door's
 * connectionArrived as its own. The first door sets the port: later doors listen on the port it
 * really got, so a port of 0 still puts every address on one system-picked port. Host names are
 * stored so doors opened later get them too, and are pushed to doors already open. If any listen
 * fails, every door is dropped, so nothing stays half open.
 */
#include "server/net/web/web_doors.h"

#include "platform/tls_fingerprint.h"
#include "server/net/web/web_door.h"

namespace tessel::server {

// Front is the first door opened, whose port port() reports.
struct WebDoors::Open {
    std::vector<std::unique_ptr<WebDoor>> doors;
};

bool WebDoors::isBuiltIn() {
    return true;
}

WebDoors::WebDoors(QObject* parent) : QObject(parent), open_(std::make_unique<Open>()) {}

WebDoors::~WebDoors() = default;

bool WebDoors::open(const std::vector<QHostAddress>& addresses, quint16 port,
                    const TlsIdentity* identity) {
    // An empty list means a single door on QHostAddress::Any.
    const std::vector<QHostAddress> where =
        addresses.empty() ? std::vector<QHostAddress>{QHostAddress(QHostAddress::Any)} : addresses;
    for (const auto& address : where) {
        auto door = std::make_unique<WebDoor>();
        // Host names and TLS are set before listen, so the first request already sees them.
        door->setHostNames(hostNames_);
        if (identity != nullptr) {
            door->setTls(*identity, platform::fingerprintOf(identity->certificate));
        }
        // Every further address on the port the first got.
        if (!door->listen(address, open_->doors.empty() ? port : this->port())) {
            // The failing address leads the message, e.g. "::1: " followed by the door's own
            // error.
            errorString_ = address.toString() + QStringLiteral(": ") + door->errorString();
            // Destroys the doors already listening, so port() reads 0 again.
            open_->doors.clear();
            return false;
        }
        connect(door.get(), &WebDoor::connectionArrived, this, &WebDoors::connectionArrived);
        open_->doors.push_back(std::move(door));
    }
    errorString_.clear();
    return true;
}

void WebDoors::close() {
    open_->doors.clear();
}

quint16 WebDoors::port() const {
    return open_->doors.empty() ? 0 : open_->doors.front()->port();
}

void WebDoors::setHostNames(const QStringList& names) {
    hostNames_ = names;
    for (auto& door : open_->doors) {
        door->setHostNames(names);
    }
}

} // namespace tessel::server
