/*
 * Builds the two report viewer windows around an engine viewer that fills each window with no
 * margins. Both windows' load() hands the session's CurrentReport to the viewer, sets the group
 * tree, renders it and copies the window's title onto the viewer, so the title must be set before
 * load(). The child window deletes itself when closed and handles export itself. The modal dialog
 * releases CurrentReport when it is closed through done() and again when it is destroyed.
 */
#include "reporting/ReportViewerWindows.h"

#include "engine/Report.h"
#include "engine/ReportViewer.h"
#include "platform/DialogLook.h"
#include "platform/Error.h"
#include "platform/SessionContext.h"

#include <QMessageBox>
#include <QVBoxLayout>

namespace pelmar {

namespace {

// The viewer fills the window: top and left 0, the window's inner size.
engine::ReportViewer* fillWith(QWidget* window) {
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* viewer = new engine::ReportViewer(window);
    layout->addWidget(viewer);
    return viewer;
}

// Start option 1 is passed as is; the one ShowGroupTree flag both shows and enables the group
// tree.
void loadViewer(engine::ReportViewer* viewer, bool showGroupTree) {
    viewer->SetReportSource(session().CurrentReport);
    viewer->SetViewerStartOption(1);
    viewer->SetGroupTreeShown(showGroupTree);
    viewer->SetGroupTreeEnabled(showGroupTree);
    viewer->ViewReport();
}

} // namespace

FrmReportViewer::FrmReportViewer(QWidget* parent)
    : QWidget(parent)
    , viewer_(fillWith(this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    connect(viewer_, &engine::ReportViewer::ExportRequested, this,
            &FrmReportViewer::onExportRequested);
}

FrmReportViewer::~FrmReportViewer() = default;

void FrmReportViewer::load() {
    loadViewer(viewer_, ShowGroupTree);
    viewer_->setWindowTitle(windowTitle());
}

std::shared_ptr<engine::Report> FrmReportViewer::report() const {
    return viewer_->reportSource();
}

// Setting *useDefault to false keeps the viewer from running its own export. Layout is finished
// before exporting, and a pelmar::Error becomes a warning box instead of leaving the signal
// handler.
void FrmReportViewer::onExportRequested(bool* useDefault) {
    *useDefault = false;
    // Each viewer exports the report it shows, even after CurrentReport has moved on.
    const auto report = viewer_->reportSource();
    if (!report) {
        showMessageBox(this, QMessageBox::Information, windowTitle(),
                       QStringLiteral("There is no report to export."));
        return;
    }
    try {
        viewer_->finishLayout();
        viewer_->announceExport(report->ExportReport(false));
    } catch (const Error& e) {
        showMessageBox(this, QMessageBox::Warning, windowTitle(), e.description());
    }
}

FrmReportViewerModal::FrmReportViewerModal(QWidget* parent)
    : QDialog(parent)
    , viewer_(fillWith(this)) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
}

FrmReportViewerModal::~FrmReportViewerModal() {
    session().CurrentReport.reset();
}

void FrmReportViewerModal::load() {
    loadViewer(viewer_, ShowGroupTree);
    viewer_->setWindowTitle(windowTitle());
}

void FrmReportViewerModal::showModal() {
    setWindowState(Qt::WindowMaximized);
    exec();
}

// Every way the dialog ends goes through done(), so CurrentReport is released as soon as the user
// closes it, before exec() in showModal returns.
void FrmReportViewerModal::done(int result) {
    session().CurrentReport.reset();
    QDialog::done(result);
}

} // namespace pelmar
