#pragma once

#include "client/dialogs/modal_runner.h"
#include "client/session/session_state.h"
#include "client/session/sign_on.h"
#include "platform/prompts.h"
#include "platform/service_finder.h"
#include "platform/sound_player.h"

#include <QDialog>

class QCompleter;
class QStandardItemModel;
#include <functional>

namespace tessel::client {

// The first window a user sees: host, nickname and "&Sign On". On a first start
// it guides the user through choosing a character and a theme. It ends with
// Accepted once signed on, or Rejected when the user chose to exit.
class LoginDialog : public QDialog {
    Q_OBJECT

public:
    struct Services {
        platform::Prompts& prompts;
        platform::SoundPlayer& sounds;
        ModalRunner runModal = tessel::client::runModal;
        std::function<void()> openHelp;
        // Servers found on the local network, offered in the host field; none: a plain field.
        platform::ServiceFinder* finder = nullptr;
    };

    LoginDialog(SessionState& session, SignOnAttempt& signOn, Services services,
                QWidget* parent = nullptr);

    // The first-run guide and the theme requirement, before the dialog shows.
    void prepare();

signals:
    void themeApplied();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void reject() override;

private:
    void buildMenu();
    void signOn();
    void chooseCharacter();
    void chooseTheme();
    // The first-run question whether the chat view keeps its history.
    void askAboutHistory();
    void about();
    void confirmExit();
    // The servers the finder finds, offered below the host field.
    void offerFoundServers();
    void showFoundServers();
    bool eventFilter(QObject* watched, QEvent* event) override;

    SessionState& session_;
    SignOnAttempt& signOn_;
    Services services_;
    QCompleter* found_ = nullptr;
    QStandardItemModel* foundModel_ = nullptr;
};

} // namespace tessel::client
