#include "platform/sound_player.h"

#include <QApplication>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace tessel::platform {

void EffectSoundPlayer::play(const QString& name) {
    const QString resource = QStringLiteral(":/sounds/%1.wav").arg(name);
    QUrl source;
    if (QFileInfo::exists(resource)) {
        source = QUrl(QStringLiteral("qrc") + resource);
    } else if (QFileInfo(name).isFile()) {
        source = QUrl::fromLocalFile(name);
    } else {
        QApplication::beep();
        return;
    }
    auto* effect = new QSoundEffect(this);
    // The effect cleans up after itself once it has played or failed.
    connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
        if (!effect->isPlaying()) {
            effect->deleteLater();
        }
    });
    connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
        if (effect->status() == QSoundEffect::Error) {
            effect->deleteLater();
        } else if (effect->status() == QSoundEffect::Ready) {
            effect->play();
        }
    });
    // Connected first, so a source that loads at once still starts playing.
    effect->setSource(source);
}

} // namespace tessel::platform
