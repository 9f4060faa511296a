#pragma once

#include "platform/DialogLook.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QSpacerItem;

namespace pelmar {

// The common ground of the report dialogs.  Each dialog exists once: opening
// it again while it is up brings it to the front without loading it again,
// so a new ReportType reaches only the handlers that read it later.  Dialogs
// are modeless and have no owner; closing one destroys it, so the next open
// starts afresh.
class ReportDialog : public QDialog {
    Q_OBJECT

public:
    explicit ReportDialog(QWidget* parent = nullptr);
    ~ReportDialog() override;

    // Which report the dialog produces; written before it is shown.
    void setReportType(const QString& reportType) { reportType_ = reportType; }

    // What the clerk calls that report (the caption of the menu button that
    // opened the dialog).  A dialog without a title of its own goes by it
    // under Window and to screen readers.
    void setReportName(const QString& name);
    QString reportName() const { return reportName_; }
    // The title, else the report's name.
    QString windowName() const;

    // While one exists, the dialog open() shows is for the report named.
    class ReportNameScope {
    public:
        explicit ReportNameScope(const QString& name);
        ~ReportNameScope();
        ReportNameScope(const ReportNameScope&) = delete;
        ReportNameScope& operator=(const ReportNameScope&) = delete;

    private:
        QString outer_;
    };

    // Opens the single instance of Dialog: creates and loads it when none is
    // open, otherwise brings the open one to the front.  The ReportType, when
    // given, is set before the load.  A failed load throws (pelmar::Error or
    // another std::exception) and leaves no instance behind.
    template <class Dialog>
    static Dialog* open(const std::optional<QString>& reportType = std::nullopt);

    // The open instance of Dialog, or nullptr.
    template <class Dialog> static Dialog* instance() { return slot<Dialog>().data(); }

    // Shows a failure the way every dialog does: normal pointer, progress
    // window closed, and a message box with the description and an OK button.
    static void showFailure(QWidget* parent, const QString& description);

    // The dialog whose handler is running, if any: the one a report shown
    // now was run from.
    static ReportDialog* running();

protected:
    const QString& reportType() const { return reportType_; }

    // Runs once per instance, before the dialog is first shown: sets the
    // caption, the initial values and what is enabled.  Throws on failure.
    virtual void loadForm() {}

    // Runs a handler (OK, a check box click...) and reports any failure with
    // showFailure; the dialog stays open.  Returns whether it succeeded.  A
    // report it makes runs whole (runWhole): again from the start when a
    // connection was opened again meanwhile, never shown half made.
    bool runHandler(const std::function<void()>& handler);

    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    template <class Dialog> static QPointer<Dialog>& slot() {
        static QPointer<Dialog> single;
        return single;
    }

    // Loads once; throws what the load throws.
    void ensureLoaded();
    void bringToFront();
    // Widens the window so that its whole title shows in the title bar.
    void fitTitle();

    // Names the dialog after the report of the ReportNameScope in force.
    void takeReportName();

    QString reportType_;
    QString reportName_;
    bool loaded_ = false;
    QSpacerItem* titleStrut_ = nullptr;
};

template <class Dialog> Dialog* ReportDialog::open(const std::optional<QString>& reportType) {
    QPointer<Dialog>& single = slot<Dialog>();
    if (single) {
        if (reportType)
            single->setReportType(*reportType);
        single->takeReportName();
        single->bringToFront();
        return single.data();
    }
    auto* dialog = new Dialog;
    if (reportType)
        dialog->setReportType(*reportType);
    dialog->takeReportName();
    try {
        dialog->ensureLoaded();
    } catch (...) {
        delete dialog;
        throw;
    }
    single = dialog;
    dialog->bringToFront();
    return dialog;
}

} // namespace pelmar
