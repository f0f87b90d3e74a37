#include "client/session/chat_log.h"

#include <QFile>

namespace tessel::client {

void appendToChatLog(const std::string& text) {
    QFile log(QStringLiteral("chat.log"));
    if (log.open(QIODevice::Append | QIODevice::Text)) {
        log.write(text.data(), static_cast<qint64>(text.size()));
        log.write("\n");
    }
}

} // namespace tessel::client
