#pragma once

#include <QObject>
#include <QString>

namespace tessel::platform {

// Plays a sound without waiting for it and without complaining when it cannot.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // name is one of the program's sounds ("CONNECT") or a path to a wave file.
    virtual void play(const QString& name) = 0;
};

// Looks a name up as ":/sounds/<name>.wav" in the program's resources first,
// then as a file; a sound that cannot be found gives the system's beep.
class EffectSoundPlayer : public QObject, public SoundPlayer {
public:
    explicit EffectSoundPlayer(QObject* parent = nullptr) : QObject(parent) {}
    void play(const QString& name) override;
};

} // namespace tessel::platform
