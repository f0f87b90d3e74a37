#pragma once

#include <QDialog>

namespace tessel::server {

// The operator's short help: how to start, stop and kick.
class HelpDialog : public QDialog {
    Q_OBJECT

public:
    explicit HelpDialog(QWidget* parent = nullptr);
};

} // namespace tessel::server
