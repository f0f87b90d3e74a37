#pragma once

#include <QByteArray>
#include <optional>
#include <string>

// A composed message as test data; a refused message is a null byte array.
inline QByteArray messageBytes(const std::optional<std::string>& message) {
    return message ? QByteArray::fromStdString(*message) : QByteArray();
}
