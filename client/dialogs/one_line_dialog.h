#pragma once

#include "platform/dialog_template.h"
#include "platform/prompts.h"

#include <QDialog>
#include <functional>
#include <optional>

namespace tessel::client {

// A small window with one line to fill in and a button that acts on it: enter
// a room, check who is online, yell, act. An empty line, or one the action
// refuses, is reported in a box and the window stays open with the text.
class OneLineDialog : public QDialog {
    Q_OBJECT

public:
    // Acts on the text; returns the error to show, or nothing when done.
    using Action = std::function<std::optional<QString>(const QString& text)>;

    OneLineDialog(const platform::DialogTemplate& layout, const QString& objectName, int editId,
                  QString emptyError, Action action, platform::Prompts& prompts,
                  QWidget* parent = nullptr);

private:
    void submit();

    int editId_;
    QString emptyError_;
    Action action_;
    platform::Prompts& prompts_;
};

// The four windows built on it.
const platform::DialogTemplate& roomEntryTemplate();
const platform::DialogTemplate& onlineCheckerTemplate();
const platform::DialogTemplate& yellTemplate();
const platform::DialogTemplate& actionTemplate();

} // namespace tessel::client
