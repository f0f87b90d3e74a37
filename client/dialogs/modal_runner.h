#pragma once

#include <QDialog>
#include <functional>

namespace tessel::client {

// Runs a dialog modally and returns its result. Tests stand in for the user here.
using ModalRunner = std::function<int(QDialog&)>;

inline int runModal(QDialog& dialog) {
    return dialog.exec();
}

} // namespace tessel::client
