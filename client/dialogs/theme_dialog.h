#pragma once

#include "platform/prompts.h"

#include <QDialog>

namespace tessel::client {

// Picks one of the interface themes in the themes folder and stores its three
// bitmap names in the settings file.
class ThemeDialog : public QDialog {
    Q_OBJECT

public:
    explicit ThemeDialog(platform::Prompts& prompts, QWidget* parent = nullptr);

signals:
    // A theme was saved; the main window shows it at once.
    void themeApplied();

private:
    void apply();

    platform::Prompts& prompts_;
};

} // namespace tessel::client
