#pragma once

#include <QFrame>

class QLabel;
class QLineEdit;

namespace tessel::client {

class ChatTranscript;

// The bar under the chat view that finds a word in it: typing shows the newest
// match, Enter steps to the next one and Shift+Enter to the one before (both
// going round), Escape closes the bar.
class FindBar : public QFrame {
    Q_OBJECT

public:
    FindBar(ChatTranscript& view, QWidget* parent);

    // Shows the bar with its text selected, ready for typing.
    void open();
    void close();

    QLineEdit& field() { return *field_; }
    QString status() const;

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Selects the next match after the current one (or before it, going
    // backward), going round at the ends.
    void step(bool backward);
    void showStatus(int position, int total);
    int countMatchesBefore(int position, int* total) const;

    ChatTranscript& view_;
    QLineEdit* field_ = nullptr;
    QLabel* status_ = nullptr;
};

} // namespace tessel::client
