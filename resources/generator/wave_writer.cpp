/*
 * Writes a mono PCM RIFF/WAVE file: a 44-byte header of little-endian fields, then each sample
 * clamped to -1..1 and stored as an unsigned 8-bit or signed 16-bit value. Returns false when the
 * file cannot be opened or the stream reports an error.
 */
#include "wave_writer.h"

#include <QDataStream>
#include <QFile>
#include <algorithm>
#include <cmath>

bool writeWave(const QString& path, const WaveFormat& format, const std::vector<double>& samples) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const int bytesPerSample = format.bitsPerSample / 8;
    const auto dataSize =
        static_cast<quint32>(samples.size() * static_cast<std::size_t>(bytesPerSample));
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The RIFF size counts everything after this field, 36 header bytes plus the data; 4410 16-bit
    // samples give 8820 + 36.
    out << quint32(36 + dataSize);
    out.writeRawData("WAVEfmt ", 8);
    // Format 1 is PCM with one channel; the byte rate and block align assume mono.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(format.sampleRate)
        << quint32(format.sampleRate * bytesPerSample) << quint16(bytesPerSample)
        << quint16(format.bitsPerSample);
    out.writeRawData("data", 4);
    out << dataSize;
    for (const double sample : samples) {
        const double clipped = std::clamp(sample, -1.0, 1.0);
        if (format.bitsPerSample == 8) {
            // 8-bit samples are unsigned around 128: -1 becomes 1, 0 becomes 128 and 1 becomes
            // 255.
            out << quint8(std::lround(128.0 + clipped * 127.0));
        } else {
            out << qint16(std::lround(clipped * 32767.0));
        }
    }
    return out.status() == QDataStream::Ok;
}
