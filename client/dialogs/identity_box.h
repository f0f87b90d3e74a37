#pragma once

#include "client/session/identity_pins.h"

#include <QMessageBox>

namespace tessel::client {

// Tells the user that a server shows another TLS identity than the one first
// seen, with both fingerprints, and asks whether to trust the new one.
class IdentityBox : public QMessageBox {
    Q_OBJECT

public:
    explicit IdentityBox(const IdentityCheck& check, QWidget* parent = nullptr);

    // After it was shown: whether "Trust the new identity" was chosen.
    bool trusted() const { return clickedButton() == trust_; }
    QAbstractButton* trustButton() const { return trust_; }

private:
    QAbstractButton* trust_ = nullptr;
};

} // namespace tessel::client
