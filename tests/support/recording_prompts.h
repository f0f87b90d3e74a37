#pragma once

#include "platform/prompts.h"
#include "platform/sound_player.h"

#include <QStringList>
#include <deque>

// Records every box instead of showing it, and answers questions from a script
// (No when the script is empty).
class RecordingPrompts : public tessel::platform::Prompts {
public:
    struct Box {
        QString caption;
        QString text;
        Icon icon;
    };

    void tell(const QString& caption, const QString& text, Icon icon) override {
        boxes.push_back({caption, text, icon});
    }
    bool ask(const QString& caption, const QString& text, Icon icon) override {
        boxes.push_back({caption, text, icon});
        if (answers.empty()) {
            return false;
        }
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::vector<Box> boxes;
    std::deque<bool> answers;
};

class RecordingSoundPlayer : public tessel::platform::SoundPlayer {
public:
    void play(const QString& name) override { played << name; }
    QStringList played;
};
