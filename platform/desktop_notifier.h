#pragma once

#include <QString>

namespace tessel::platform {

// Shows a note on the desktop without waiting for it.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void notify(const QString& title, const QString& text) = 0;
};

// The desktop's notification service over D-Bus. Where there is none, notes go
// nowhere and nothing fails.
class DesktopNotifier : public Notifier {
public:
    void notify(const QString& title, const QString& text) override;
};

} // namespace tessel::platform
