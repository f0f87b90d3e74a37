#pragma once

#include "protocol/wire.h"

#include <QIODevice>

namespace tessel::platform {

// Lets the send operation write to a socket: one message, one write.
class SocketSink : public protocol::ByteSink {
public:
    explicit SocketSink(QIODevice& device) : device_(device) {}
    void writeBytes(std::string_view bytes) override {
        device_.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

private:
    QIODevice& device_;
};

} // namespace tessel::platform
