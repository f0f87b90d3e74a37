#pragma once

#include <QString>
#include <vector>

// Writes PCM mono wave files from samples in -1..1.
struct WaveFormat {
    int sampleRate = 22050;
    int bitsPerSample = 16; // 8 or 16
};

bool writeWave(const QString& path, const WaveFormat& format, const std::vector<double>& samples);
