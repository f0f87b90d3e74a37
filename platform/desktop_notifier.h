#pragma once

#include <QDBusConnection>
#include <QMap>
#include <QObject>
#include <QString>
#include <functional>

namespace tessel::platform {

// A note for the desktop. key names what it is about ("whisper:Bob"): the same
// key replaces the note before it, and clicking the note reports the key.
struct DesktopNote {
    QString key;
    QString title;
    QString text;
};

// Shows notes on the desktop without waiting for them.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void notify(const DesktopNote& note) = 0;
    // Takes the note about key away, once what it told has been read.
    virtual void withdraw(const QString& key) = 0;
    // Called with a note's key when the user clicks it.
    void onActivated(std::function<void(const QString& key)> handler) {
        activated_ = std::move(handler);
    }

protected:
    void activated(const QString& key) const {
        if (activated_) {
            activated_(key);
        }
    }

private:
    std::function<void(const QString& key)> activated_;
};

// The desktop's notification service over D-Bus, naming the program, its icon
// and its .desktop file. Where there is none, notes go nowhere and nothing fails.
class DesktopNotifier : public QObject, public Notifier {
    Q_OBJECT

public:
    explicit DesktopNotifier(QObject* parent = nullptr);

    void notify(const DesktopNote& note) override;
    void withdraw(const QString& key) override;

private slots:
    void actionInvoked(uint id, const QString& action);
    void closed(uint id, uint reason);

private:
    QDBusConnection bus_;
    QMap<QString, uint> shown_; // key -> the service's id for its note
};

} // namespace tessel::platform
