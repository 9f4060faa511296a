/*
 * Gives the program's small windows one look: a fixed-size frame with a title, in Arial 9 unless
 * told otherwise. Message boxes are also widened so the title bar can show the whole title.
 * execMessageBox measures the title with titleBarWidth and adds a spacer row before running the
 * box, and showMessageBox builds a box and passes it there.
 */
#include "platform/DialogLook.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>

namespace pelmar {

QFont dialogFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9);
    return font;
}

void applyDialogLook(QDialog* dialog, const DialogLook& look) {
    // With closeBox off, CustomizeWindowHint with only the title hint leaves the frame without a
    // close button.
    if (look.closeBox)
        dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint);
    else
        dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::MSWindowsFixedSizeDialogHint);
    dialog->setFont(look.font);
}

int titleBarWidth(const QString& title) {
    QFont font = QApplication::font();
    font.setBold(true);
    // Example: a 10-point system font gives 12 points; anything under 9, including the -1 a
    // pixel-sized font reports, is first raised to 9, giving 10.8.
    font.setPointSizeF(std::max(font.pointSizeF(), 9.0) * 1.2);
    return QFontMetrics(font).horizontalAdvance(title) + 120;
}

int execMessageBox(QMessageBox& box) {
    // A row of no height as wide as the title holds the box open; the box
    // rebuilds its layout when its texts change, so it goes in last.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout());
        grid && !box.windowTitle().isEmpty()) {
        const QMargins m = grid->contentsMargins();
        grid->addItem(new QSpacerItem(titleBarWidth(box.windowTitle()) - m.left() - m.right(), 0,
                                      QSizePolicy::Fixed, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    return box.exec();
}

int showMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                   const QString& text, QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, title, text, buttons, parent);
    box.setAccessibleName(QStringLiteral("Message"));
    return execMessageBox(box);
}

} // namespace pelmar
