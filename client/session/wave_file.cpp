#include "client/session/wave_file.h"

#include <QFileInfo>

namespace tessel::client {

bool isPlayableWaveFile(const QString& path) {
    if (!path.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive)) {
        return false;
    }
    // Follows links, so a link to a device is judged by the device.
    const QFileInfo file(path);
    return file.isFile() && file.size() <= kMaxWaveFileBytes;
}

} // namespace tessel::client
