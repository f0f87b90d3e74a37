#include "client/dialogs/identity_box.h"

#include "tessel/version.h"

#include <QPushButton>

namespace tessel::client {

IdentityBox::IdentityBox(const IdentityCheck& check, QWidget* parent) : QMessageBox(parent) {
    // A host name is shown as typed, never read as markup.
    setTextFormat(Qt::PlainText);
    setIcon(QMessageBox::Warning);
    setWindowTitle(QString::fromLatin1(version::kChatTitle));
    setText(tr("The server %1 shows another identity than the one it showed the "
               "first time you signed on to it.")
                .arg(check.host));
    setInformativeText(tr("First seen: %1\nNow: %2\n\nIf the server's operator did not replace its "
                          "certificate, someone may be listening in. Compare the new fingerprint "
                          "with the one the operator sees before you trust it.")
                           .arg(check.pinned, check.offered));
    trust_ = addButton(tr("Trust the new identity"), QMessageBox::AcceptRole);
    QPushButton* cancel = addButton(tr("Cancel"), QMessageBox::RejectRole);
    // Enter or Escape keep the old identity: trusting takes a deliberate click.
    setDefaultButton(cancel);
    setEscapeButton(cancel);
}

} // namespace tessel::client
