/*
 * Synthesises each sound effect as a vector of samples, roughly in -1..1 and at its own rate, by
 * adding tones into a silent buffer. The tones are bell notes with decaying partials, a pitch
 * glide, a formant-shaped laugh and shaped noise. Both noise users start from the same fixed
 * state, so every run writes identical files. clientSounds and serverSounds pair each buffer with
 * a name and a WaveFormat whose rate must equal the rate its generator used, since the samples
 * carry no rate of their own.
 */
#include "sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A small deterministic noise source, so every run writes the same files.
class Noise {
public:
    double next() {
        // A 64-bit linear congruential step; overflow wraps modulo 2^64.
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top 53 bits over 2^53 give [0, 1), which is then scaled to [-1, 1).
        return static_cast<double>(state_ >> 11) / static_cast<double>(1ULL << 53) * 2.0 - 1.0;
    }

private:
    std::uint64_t state_ = 0x5EED;
};

std::vector<double> silence(int rate, double seconds) {
    // The length truncates: 0.2 s at 22050 gives 4410 samples.
    return std::vector<double>(static_cast<std::size_t>(rate * seconds), 0.0);
}

// Adds a bell-like tone: a few partials with an exponential decay.
void addBell(std::vector<double>& out, int rate, double start, double frequency, double length,
             double level, double decay) {
    const auto first = static_cast<std::size_t>(start * rate);
    const auto count = static_cast<std::size_t>(length * rate);
    // A note that runs past the end of the buffer is cut off there, not written out of range.
    for (std::size_t i = 0; i < count && first + i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        // A 5 ms linear attack, 110 samples at 22050, avoids a click at the note's start.
        const double attack = std::min(1.0, t / 0.005);
        const double envelope = attack * std::exp(-t * decay);
        const double tone = std::sin(kTwoPi * frequency * t) +
                            0.35 * std::sin(kTwoPi * frequency * 2.0 * t) +
                            0.12 * std::sin(kTwoPi * frequency * 3.01 * t);
        // Dividing by 1.47, the sum of the partial weights 1 + 0.35 + 0.12, keeps the tone within
        // level.
        out[first + i] += level * envelope * tone / 1.47;
    }
}

// A falling or rising glide.
void addGlide(std::vector<double>& out, int rate, double from, double to, double level) {
    double phase = 0.0;
    const double length = static_cast<double>(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double progress = static_cast<double>(i) / length;
        // The frequency moves exponentially; from 880 to 330 Hz it is about 539 Hz halfway.
        const double frequency = from * std::pow(to / from, progress);
        // Accumulating phase keeps the wave continuous while the frequency changes.
        phase += kTwoPi * frequency / rate;
        // The envelope rises over the first 2.5% of the buffer and fades linearly to zero at the
        // end.
        const double envelope = std::min(1.0, progress * 40.0) * (1.0 - progress);
        out[i] += level * envelope * (std::sin(phase) + 0.3 * std::sin(2.0 * phase)) / 1.3;
    }
}

// Gain of a vowel's resonances at a frequency.
double formantGain(double frequency, const std::vector<std::pair<double, double>>& formants) {
    double gain = 0.0;
    for (const auto& [centre, width] : formants) {
        const double d = (frequency - centre) / width;
        // Each resonance adds 1 at its centre and 0.5 one width away.
        gain += 1.0 / (1.0 + d * d);
    }
    return gain;
}

std::vector<double> beep() {
    const int rate = 22050;
    auto out = silence(rate, 0.2);
    addBell(out, rate, 0.0, 1318.5, 0.2, 0.8, 22.0);
    addBell(out, rate, 0.0, 1760.0, 0.2, 0.3, 30.0);
    return out;
}

std::vector<double> clientConnect() {
    const int rate = 8000;
    auto out = silence(rate, 2.0);
    const double notes[] = {523.25, 659.25, 783.99, 1046.5};
    for (int n = 0; n < 4; ++n) {
        // Notes start 0.18 s apart, and each length is shortened by its start time, so all of them
        // end at 2.0 s; the top note decays slowest.
        addBell(out, rate, 0.18 * n, notes[n], 2.0 - 0.18 * n, 0.45, n == 3 ? 2.2 : 4.0);
    }
    return out;
}

std::vector<double> clientDisconnect() {
    const int rate = 11025;
    auto out = silence(rate, 0.9);
    const double notes[] = {1046.5, 783.99, 523.25};
    for (int n = 0; n < 3; ++n) {
        // The same staggering, ending at 0.9 s; the last and lowest note rings longest.
        addBell(out, rate, 0.15 * n, notes[n], 0.9 - 0.15 * n, 0.5, n == 2 ? 5.0 : 9.0);
    }
    return out;
}

// "Ha ha ha ha ha": voiced bursts shaped by the vowel "ah", each led by breath.
std::vector<double> laughter() {
    const int rate = 16000;
    auto out = silence(rate, 2.5);
    Noise noise;
    const std::vector<std::pair<double, double>> ah = {{800, 90}, {1200, 110}, {2600, 160}};
    for (int burst = 0; burst < 6; ++burst) {
        // Bursts fall 0.38 s apart, and the sixth ends at 2.21 s, inside the 2.5 s buffer. The
        // pitch drops 14 Hz per burst, from 260 to 190 Hz.
        const double start = 0.05 + burst * 0.38;
        const double pitch = 260.0 - burst * 14.0;
        const double length = 0.26;
        const auto first = static_cast<std::size_t>(start * rate);
        double phase = 0.0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(length * rate); ++i) {
            const double t = static_cast<double>(i) / rate;
            const double f0 = pitch * (1.0 - 0.25 * t / length);
            phase += kTwoPi * f0 / rate;
            double voiced = 0.0;
            // Every harmonic below 4000 Hz is summed (15 of them at 260 Hz), each weighted by the
            // "ah" resonances and by 1/sqrt(k).
            for (int k = 1; k * f0 < 4000.0; ++k) {
                voiced += formantGain(k * f0, ah) * std::sin(k * phase) / std::sqrt(k);
            }
            const double breath = t < 0.05 ? (1.0 - t / 0.05) : 0.0;
            // Voicing fades in between 30 and 60 ms and decays after 120 ms, while breath noise
            // fills the first 50 ms.
            const double voicing = std::min(1.0, std::max(0.0, (t - 0.03) / 0.03)) *
                                   std::exp(-std::max(0.0, t - 0.12) * 14.0);
            out[first + i] += 0.22 * voicing * voiced + 0.25 * breath * noise.next();
        }
    }
    return out;
}

// "Psst": a soft plosive, a hiss, and a small "t".
std::vector<double> psst() {
    const int rate = 11025;
    auto out = silence(rate, 0.7);
    Noise noise;
    double previous = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double white = noise.next();
        const double hiss = white - previous; // a first difference keeps the high "s"
        previous = white;
        double level = 0.0;
        // Three parts with silent gaps between them: a 20 ms fading burst, a 0.5 s hiss from 0.06
        // s with a quick rise and a slower fall, and a 30 ms "t" from 0.62 s.
        if (t < 0.02) {
            level = 0.5 * (1.0 - t / 0.02);
        } else if (t >= 0.06 && t < 0.56) {
            const double s = (t - 0.06) / 0.5;
            level = 0.45 * std::min(1.0, s * 6.0) * std::min(1.0, (1.0 - s) * 4.0);
        } else if (t >= 0.62 && t < 0.65) {
            level = 0.6 * (1.0 - (t - 0.62) / 0.03);
        }
        out[i] = level * hiss;
    }
    return out;
}

std::vector<double> serverConnect() {
    const int rate = 22050;
    auto out = silence(rate, 0.9);
    addBell(out, rate, 0.0, 659.25, 0.9, 0.55, 5.0);
    addBell(out, rate, 0.16, 987.77, 0.74, 0.55, 4.0);
    return out;
}

std::vector<double> serverDisconnect() {
    const int rate = 22050;
    auto out = silence(rate, 0.4);
    addGlide(out, rate, 880.0, 330.0, 0.7);
    return out;
}

} // namespace

// Each format's rate matches the rate its generator uses; writeWave stores the 8-bit entries as
// unsigned bytes.
std::vector<SoundSpec> clientSounds() {
    return {
        {"BEEP", {22050, 16}, beep()},
        {"CONNECT", {8000, 8}, clientConnect()},
        {"LOL", {16000, 16}, laughter()},
        {"PSST", {11025, 8}, psst()},
        {"DISCONNECT", {11025, 8}, clientDisconnect()},
    };
}

std::vector<SoundSpec> serverSounds() {
    return {
        {"CONNECT", {22050, 8}, serverConnect()},
        {"DISCONNECT", {22050, 8}, serverDisconnect()},
    };
}
