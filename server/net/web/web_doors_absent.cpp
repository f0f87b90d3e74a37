#include "server/net/web/web_doors.h"

// The stand-in for a build without Qt WebSockets.

namespace tessel::server {

// Empty, but defined so the header's unique_ptr member has a complete type here.
struct WebDoors::Open {};

bool WebDoors::isBuiltIn() {
    return false;
}

WebDoors::WebDoors(QObject* parent) : QObject(parent) {}

WebDoors::~WebDoors() = default;

bool WebDoors::open(const std::vector<QHostAddress>&, quint16, const TlsIdentity*) {
    errorString_ = QStringLiteral("this server is built without the web door");
    return false;
}

void WebDoors::close() {}

quint16 WebDoors::port() const {
    return 0;
}

void WebDoors::setHostNames(const QStringList& names) {
    hostNames_ = names;
}

} // namespace tessel::server
