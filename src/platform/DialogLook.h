#pragma once

#include <QFont>
#include <QMessageBox>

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

// The width a window needs for its title bar to show the whole title: the
// title in a bold system font (window managers draw titles larger and
// bolder than dialog text) and room for the icon and the close box.
int titleBarWidth(const QString& title);

// Shows a message box at least as wide as its title needs: a short text
// would leave it too narrow, and the window manager cuts the title.
// Returns the button chosen.
int execMessageBox(QMessageBox& box);
// The same for a new box: "Message" to screen readers, OK unless told.
int showMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                   const QString& text, QMessageBox::StandardButtons buttons = QMessageBox::Ok);

} // namespace pelmar
