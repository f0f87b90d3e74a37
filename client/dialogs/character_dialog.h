#pragma once

#include <QDialog>
#include <string>

namespace tessel::client {

// Chooses the picture the people list shows above the user's nickname; the
// choice is stored as the character number "1" to "20".
class CharacterDialog : public QDialog {
    Q_OBJECT

public:
    // characterNumber is reloaded from the settings file when OK is pressed.
    explicit CharacterDialog(std::string& characterNumber, QWidget* parent = nullptr);

    // The radio button id of each character number, 1 to 20.
    static int radioIdOf(int characterNumber);

private:
    void accept() override;

    std::string& characterNumber_;
};

} // namespace tessel::client
