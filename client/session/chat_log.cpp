#include "client/session/chat_log.h"

#include "platform/user_paths.h"
#include "protocol/text_rules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tessel::client {

void appendToChatLog(const std::string& text) {
    QFile log(platform::chatLogPath());
    const QFileInfo place(log);
    if (!place.dir().exists()) {
        QDir().mkpath(place.absolutePath());
    }
    if (log.open(QIODevice::Append | QIODevice::Text)) {
        // One message is one line of the log, whatever it holds.
        const std::string line = protocol::visibleText(text);
        log.write(line.data(), static_cast<qint64>(line.size()));
        log.write("\n");
    }
}

} // namespace tessel::client
