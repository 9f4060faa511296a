/*
 * Gives report dialogs their shared lifetime: a dialog loads once, is widened to fit its title,
 * and runs its handlers through runHandler. runHandler records the running dialog, keeps the
 * window alive while a report runs and turns exceptions into a message box. Two function-local
 * statics hold process-wide state: the report name set by the innermost ReportNameScope, and the
 * dialog whose handler is running.
 */
#include "dialogs/ReportDialog.h"

#include "platform/Error.h"
#include "reporting/ReportRoutines.h"
#include "reporting/WholeRun.h"

#include <QApplication>
#include <QBoxLayout>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSpacerItem>
#include <QTimer>

namespace pelmar {

ReportDialog::ReportDialog(QWidget* parent)
    : QDialog(parent) {
    // Closing a dialog destroys it, so the next open creates and loads a fresh one.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
}

ReportDialog::~ReportDialog() = default;

namespace {
QString& pendingReportName() {
    static QString name;
    return name;
}
} // namespace

// Scopes nest: each one swaps in its name and keeps the outer name, which its destructor puts
// back.
ReportDialog::ReportNameScope::ReportNameScope(const QString& name)
    : outer_(std::exchange(pendingReportName(), name)) {}

ReportDialog::ReportNameScope::~ReportNameScope() {
    pendingReportName() = outer_;
}

void ReportDialog::takeReportName() {
    // With no scope in force, the dialog keeps whatever name it already had.
    if (!pendingReportName().isEmpty())
        setReportName(pendingReportName());
}

void ReportDialog::setReportName(const QString& name) {
    reportName_ = name;
    if (windowTitle().isEmpty())
        setAccessibleName(name);
}

QString ReportDialog::windowName() const {
    return windowTitle().isEmpty() ? reportName_ : windowTitle();
}

void ReportDialog::ensureLoaded() {
    if (loaded_)
        return;
    // loaded_ is set only after loadForm returns, so a load that throws is tried again on the next
    // ensureLoaded.
    loadForm();
    loaded_ = true;
}

void ReportDialog::bringToFront() {
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void ReportDialog::fitTitle() {
    auto* box = qobject_cast<QBoxLayout*>(layout());
    if (!box)
        return;
    const QMargins m = box->contentsMargins();
    // The strut is the title's width less the layout's side margins, because the margins already
    // add to the window's width.
    const int inner = titleBarWidth(windowTitle()) - m.left() - m.right();
    // A spacer of no height holds the layout, and with it a fixed-size
    // window, at least as wide as the title.
    if (!titleStrut_) {
        titleStrut_ = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
        box->addItem(titleStrut_);
    }
    // The layout is redone only when the needed width has changed.
    if (titleStrut_->sizeHint().width() == inner)
        return;
    titleStrut_->changeSize(inner, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    box->invalidate();
    box->activate();
}

void ReportDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // A title change before the load is left alone; showEvent fits the title anyway.
    if (event->type() == QEvent::WindowTitleChange && loaded_)
        fitTitle();
}

void ReportDialog::showEvent(QShowEvent* event) {
    // A dialog shown without open() still loads before it is first seen; no
    // exception may cross the event loop, so a failure is reported here.
    if (!loaded_) {
        try {
            ensureLoaded();
        } catch (const std::exception& failure) {
            showFailure(this, failureText(failure));
            // The close is deferred to the event loop instead of being made inside the show event.
            QTimer::singleShot(0, this, &QWidget::close);
        }
    }
    fitTitle();
    QDialog::showEvent(event);
}

namespace {
QPointer<ReportDialog>& runningDialog() {
    static QPointer<ReportDialog> dialog;
    return dialog;
}
} // namespace

ReportDialog* ReportDialog::running() {
    return runningDialog();
}

bool ReportDialog::runHandler(const std::function<void()>& handler) {
    // The guard restores the previous value, so a handler run inside another dialog's run leaves
    // the outer dialog as running() afterwards.
    const QPointer<ReportDialog> outer = std::exchange(runningDialog(), this);
    const auto restore = qScopeGuard([&] { runningDialog() = outer; });
    // A report run again reads this window's controls: closed as its report
    // opens, the window lives on until the run ends.
    const bool deleteOnClose = testAttribute(Qt::WA_DeleteOnClose);
    const bool wasVisible = isVisible();
    setAttribute(Qt::WA_DeleteOnClose, false);
    const auto keep = qScopeGuard([this, deleteOnClose, wasVisible] {
        setAttribute(Qt::WA_DeleteOnClose, deleteOnClose);
        // A window that the run closed is deleted from the event loop, as its own close would have
        // done.
        if (deleteOnClose && wasVisible && !isVisible())
            deleteLater();
    });
    try {
        runWhole(handler);
        return true;
    } catch (const std::exception& failure) {
        showFailure(this, failureText(failure));
    }
    return false;
}

void ReportDialog::showFailure(QWidget* parent, const QString& description) {
    // Override cursors stack, so each one is removed until the normal pointer is back.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    CloseProgressWindow();
    showMessageBox(parent, QMessageBox::Critical, QStringLiteral("Pelmar - Reports"), description);
}

} // namespace pelmar
