#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

class QLineEdit;
class QPlainTextEdit;

namespace tessel::server {

// The operator's commands from the window, as on the console: one line typed,
// Enter runs it, the answer shows below. Stays open beside the window.
class CommandDialog : public QDialog {
    Q_OBJECT

public:
    using Run = std::function<QStringList(const QString& line)>;

    CommandDialog(Run run, QWidget* parent);

    QLineEdit& field() { return *field_; }
    QString answers() const;

private:
    void runTyped();

    Run run_;
    QLineEdit* field_ = nullptr;
    QPlainTextEdit* answers_ = nullptr;
};

} // namespace tessel::server
