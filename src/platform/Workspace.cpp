/*
 * A guarded pointer holds the area, so a destroyed area reads back as null.
 */
#include "platform/Workspace.h"

#include <QMdiArea>
#include <QPointer>

namespace pelmar {
namespace {
QPointer<QMdiArea> g_workspace;
}

QMdiArea* mainWorkspace() {
    return g_workspace;
}

void setMainWorkspace(QMdiArea* area) {
    g_workspace = area;
}

} // namespace pelmar
