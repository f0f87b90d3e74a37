/*
 * Writes each chat message to the log file as one dated line, opening the file again for every
 * append so no handle stays open between messages.
 */
#include "client/session/chat_log.h"

#include "platform/user_paths.h"
#include "protocol/text_rules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tessel::client {

std::string chatLogLine(const std::string& text, const QDateTime& at) {
    return at.toString(QStringLiteral("[yyyy-MM-dd HH:mm] ")).toStdString() +
           protocol::visibleText(text) + '\n';
}

void appendToChatLog(const std::string& text) {
    QFile log(platform::chatLogPath());
    const QFileInfo place(log);
    // A missing log folder is made first, so the very first append for a new user can open the
    // file.
    if (!place.dir().exists()) {
        QDir().mkpath(place.absolutePath());
    }
    if (log.open(QIODevice::Append | QIODevice::Text)) {
        const std::string line = chatLogLine(text, QDateTime::currentDateTime());
        log.write(line.data(), static_cast<qint64>(line.size()));
    }
}

} // namespace tessel::client
