#pragma once

#include <QDialog>

namespace tessel::client {

// The welcome and ready notes of the first-run guide: a bold text and "&ok".
class InfoDialog : public QDialog {
    Q_OBJECT

public:
    enum class Kind { Welcome, Ready };
    explicit InfoDialog(Kind kind, QWidget* parent = nullptr);
};

} // namespace tessel::client
