#pragma once

#include <QFont>

class QDialog;

namespace pelmar {

// Arial 9, the font of most small windows.
QFont dialogFont();

struct DialogLook {
    QFont font = dialogFont();
    // Without it, OK, Cancel and Esc are the only ways out.
    bool closeBox = true;
};

// The look every small window of the program shares: a fixed border, a
// title and nothing to resize, in the look's font.
void applyDialogLook(QDialog* dialog, const DialogLook& look = {});

} // namespace pelmar
