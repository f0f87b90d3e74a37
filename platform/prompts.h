#pragma once

#include <QString>

class QWidget;

namespace tessel::platform {

// Message boxes and yes/no questions. The programs ask through this interface
// so tests can answer without a real modal box.
class Prompts {
public:
    enum class Icon { Error, Warning, Information, Question };

    virtual ~Prompts() = default;
    virtual void tell(const QString& caption, const QString& text, Icon icon) = 0;
    // True when the answer is Yes, which Enter gives.
    virtual bool ask(const QString& caption, const QString& text, Icon icon) = 0;
};

// Real message boxes, owned by a window.
class MessageBoxPrompts : public Prompts {
public:
    explicit MessageBoxPrompts(QWidget* owner) : owner_(owner) {}
    void tell(const QString& caption, const QString& text, Icon icon) override;
    bool ask(const QString& caption, const QString& text, Icon icon) override;

private:
    QWidget* owner_;
};

} // namespace tessel::platform
