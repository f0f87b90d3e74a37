#pragma once

#include <QDialog>

namespace tessel::client {

// Who made Tessel Chat and its pictures.
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);
};

} // namespace tessel::client
