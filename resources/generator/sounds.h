#pragma once

#include "wave_writer.h"

#include <QString>
#include <vector>

struct SoundSpec {
    QString name;
    WaveFormat format;
    std::vector<double> samples;
};

// The client's sounds and the server's sounds, synthesised.
std::vector<SoundSpec> clientSounds();
std::vector<SoundSpec> serverSounds();
