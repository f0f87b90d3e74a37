#pragma once

#include <QString>

namespace tessel::client {

// Largest wave file a sound notice may make this client play.
inline constexpr qint64 kMaxWaveFileBytes = 10 * 1024 * 1024;

// True when path names a regular file ending in ".wav" of at most
// kMaxWaveFileBytes; a sound notice names anything it likes, and a device, a
// pipe or a huge file must not be opened for it.
bool isPlayableWaveFile(const QString& path);

} // namespace tessel::client
