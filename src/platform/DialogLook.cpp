#include "platform/DialogLook.h"

#include <QDialog>

namespace pelmar {

QFont dialogFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9);
    return font;
}

void applyDialogLook(QDialog* dialog, const DialogLook& look) {
    if (look.closeBox)
        dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint);
    else
        dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::MSWindowsFixedSizeDialogHint);
    dialog->setFont(look.font);
}

} // namespace pelmar
