#pragma once

#include "platform/prompts.h"

#include <QDialog>
#include <functional>
#include <string>

namespace tessel::client {

// One conversation with one person: the lines the server brings back, and a
// reply line that stays open for more.
class PrivateMessageWindow : public QDialog {
    Q_OBJECT

public:
    // reply composes and sends a whisper; it returns the error to show, or "".
    using Reply = std::function<std::string(const std::string& peer, const std::string& text)>;

    // peer is the nickname replies go to, as the bytes it came as.
    PrivateMessageWindow(const QString& title, const QString& firstLine, std::string peer,
                         Reply reply, platform::Prompts& prompts, QWidget* parent = nullptr);

    // Adds a line of the conversation and shows it.
    void addLine(const QString& line);

    const std::string& peer() const { return peer_; }

signals:
    // The window became the active one: the user is reading the conversation.
    void read(const std::string& peer);

protected:
    void changeEvent(QEvent* event) override;

private:
    void send();

    std::string peer_;
    Reply reply_;
    platform::Prompts& prompts_;
};

// Sends a whisper to a nickname typed in by the user, then closes.
class PrivateMessageDialog : public QDialog {
    Q_OBJECT

public:
    using Send = std::function<std::string(const std::string& nickname, const std::string& text)>;

    PrivateMessageDialog(const QString& target, Send send, platform::Prompts& prompts,
                         QWidget* parent = nullptr);

private:
    void submit();

    Send send_;
    platform::Prompts& prompts_;
};

} // namespace tessel::client
