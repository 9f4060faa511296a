/*
 * Hosts the menu panel and the report viewers in one MDI workspace, with File and Window menus and
 * a toolbar whose buttons call openers registered by key. The openers live in function-local
 * statics, so units must register them before a form is built: the toolbar fixes each button's
 * enabled state, and the constructor opens the menu panel. activated_ records sub-windows in the
 * order they were activated. An event filter is installed on each sub-window at its first
 * activation; when a viewer closes, it restores the previous viewer and raises the dialog the
 * viewer was opened from. Closing the form closes its children, asks for confirmation, then closes
 * every other visible top-level window.
 */
#include "shell/MdiReportForm.h"

#include "dialogs/ReportDialog.h"
#include "platform/DialogLook.h"
#include "platform/Workspace.h"
#include "reporting/ReportPrinter.h"
#include "reporting/ReportRoutines.h"
#include "shell/AppIcons.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHash>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace pelmar {
namespace {

// One toolbar entry. key is both the action's object name and the lookup key into the opener
// registry; caption goes through tr, and tip becomes both the tool tip and the status tip.
struct ToolbarButton {
    const char* key;
    const char* caption;
    const char* tip;
    AppIcon icon;
};

// The toolbar, in its order.  "BeforeEOM" has a button of its own so that
// every batch window has a way in.
const ToolbarButton kToolbarButtons[] = {
    {"EndOfDay", "End of Day", "Shows the options for the End Of Day Reports", AppIcon::EndOfDay},
    {"BeforeEOM", "Before EOM", "Shows the options for the reports BEFORE END OF MONTH",
     AppIcon::BeforeEndOfMonth},
    {"AfterEOM", "After EOM", "Shows the options for the reports AFTER END OF MONTH",
     AppIcon::AfterEndOfMonth},
    {"EndOfYear", "End of Year", "Shows the Options for YEARLY REPORTS", AppIcon::EndOfYear},
    {"Exit", "Exit", "QUITS the system", AppIcon::Exit},
};

// Registry of batch-window openers by toolbar key, shared by every form. As a function-local
// static it is built on first use, so registration from any unit finds it ready.
QHash<QString, MdiReportForm::WindowOpener>& windowOpeners() {
    static QHash<QString, MdiReportForm::WindowOpener> openers;
    return openers;
}

// The single menu-panel opener; while it is empty, showMenuPanel does nothing.
MdiReportForm::WindowOpener& menuPanelOpener() {
    static MdiReportForm::WindowOpener opener;
    return opener;
}

// Dynamic property names. kOpenedFrom holds a QPointer to the dialog a viewer came from. kWatched
// marks sub-windows that already carry this form's event filter, so the filter is installed only
// once.
const char kOpenedFrom[] = "pelmarOpenedFrom";
const char kWatched[] = "pelmarWatched";

// The panel's sub-window is recognised by the object name that MenuPanel::openIn gives it. It is
// left out of close handling and is never restored as the latest viewer.
bool isMenuPanel(const QMdiSubWindow* window) {
    return window->objectName() == QLatin1String("frmMainWindow");
}

// Report dialogs and batch windows that are open beside the main window.
QList<QWidget*> openDialogs() {
    QList<QWidget*> dialogs;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<ReportDialog*>(w) && w->isVisible())
            dialogs << w;
    return dialogs;
}

// A minimised window is restored first, because raise alone would leave it iconified; then it is
// asked for keyboard focus.
void bringForward(QWidget* window) {
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}

} // namespace

// Inserting under a key that is already present replaces the earlier opener.
void MdiReportForm::setWindowOpener(const QString& key, WindowOpener opener) {
    windowOpeners().insert(key, std::move(opener));
}

void MdiReportForm::setMenuPanelOpener(WindowOpener opener) {
    menuPanelOpener() = std::move(opener);
}

MdiReportForm::MdiReportForm(QWidget* parent)
    : QMainWindow(parent)
    , workspace_(new QMdiArea(this)) {
    setObjectName(QStringLiteral("mdiReportForm"));
    setWindowTitle(QStringLiteral("Pelmar - Reports"));
    setAccessibleName(windowTitle());
    setWindowIcon(appIcon(AppIcon::Application));
    workspace_->setObjectName(QStringLiteral("workspace"));
    workspace_->setAccessibleName(tr("Workspace"));
    workspace_->setBackground(palette().brush(QPalette::Dark));
    setCentralWidget(workspace_);
    // Makes this area the shared workspace that other code reaches through mainWorkspace(); the
    // destructor undoes this only while it still points here.
    setMainWorkspace(workspace_);
    // Each viewer added while a ReportDialog is running records that dialog, so closing the viewer
    // can bring the dialog back.
    setViewerAddedHandler([](QMdiSubWindow* viewer) {
        if (ReportDialog* from = ReportDialog::running())
            setOpenedFrom(viewer, from);
    });
    connect(workspace_, &QMdiArea::subWindowActivated, this, &MdiReportForm::subWindowActivated);

    // Order matters: the toolbar reads the opener registry, and showMenuPanel comes last so the
    // panel's activation reaches the slot connected above.
    createMenus();
    createToolbar();
    showMenuPanel();
}

MdiReportForm::~MdiReportForm() {
    // Clears the shared workspace and handler only when no newer form has replaced them, so
    // destroying an older form leaves a newer one working.
    if (mainWorkspace() == workspace_) {
        setMainWorkspace(nullptr);
        setViewerAddedHandler(nullptr);
    }
}

void MdiReportForm::createMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    QAction* setup =
        file->addAction(QStringLiteral("&Page Setup"), this, &MdiReportForm::pageSetup);
    setup->setObjectName(QStringLiteral("mnuPageSetup"));
    QAction* printer =
        file->addAction(QStringLiteral("P&rint Setup"), this, &MdiReportForm::printSetup);
    printer->setObjectName(QStringLiteral("mnuPrintSetup"));
    file->addSeparator();
    // Exit goes through close(), so it takes the same confirmation path as the title bar's close
    // button.
    QAction* exit = file->addAction(QStringLiteral("E&xit"), this, &QWidget::close);
    exit->setObjectName(QStringLiteral("mnuExit"));

    windowMenu_ = menuBar()->addMenu(QStringLiteral("&Window"));
    windowMenu_->setObjectName(QStringLiteral("mnuWindow"));
    connect(windowMenu_, &QMenu::aboutToShow, this, &MdiReportForm::refreshWindowMenu);
    // Filled once now so the menu has content before its first aboutToShow rebuild.
    refreshWindowMenu();
}

// Lists the open child windows; choosing one brings it to the front.
void MdiReportForm::refreshWindowMenu() {
    // Rebuilt from scratch on each opening, because sub-windows and dialogs come and go between
    // openings.
    windowMenu_->clear();
    windowMenu_->addAction(tr("&Cascade"), workspace_, &QMdiArea::cascadeSubWindows);
    windowMenu_->addAction(tr("&Tile"), workspace_, &QMdiArea::tileSubWindows);
    const QList<QMdiSubWindow*> windows = workspace_->subWindowList();
    if (!windows.isEmpty())
        windowMenu_->addSeparator();
    // One counter runs across sub-windows and dialogs, so the numbers never repeat within the
    // menu.
    int number = 1;
    for (QMdiSubWindow* window : windows) {
        // Only the first nine items get an accelerator digit. Number 3 with title "Daily" gives
        // "&3 Daily"; number 10 gives "10 Daily".
        const QString caption = number < 10 ? QStringLiteral("&%1 %2") : QStringLiteral("%1 %2");
        QAction* item = windowMenu_->addAction(caption.arg(number++).arg(window->windowTitle()));
        item->setCheckable(true);
        item->setChecked(window == workspace_->activeSubWindow());
        connect(item, &QAction::triggered, workspace_,
                [this, window] { workspace_->setActiveSubWindow(window); });
    }
    // Dialogs that stay open are listed too, so that none is lost behind
    // the main window.
    const QList<QWidget*> dialogs = openDialogs();
    if (!dialogs.isEmpty())
        windowMenu_->addSeparator();
    for (QWidget* dialog : dialogs) {
        const QString caption = number < 10 ? QStringLiteral("&%1 %2") : QStringLiteral("%1 %2");
        // A dialog without a title goes by the report it produces.
        QAction* item = windowMenu_->addAction(
            caption.arg(number++).arg(static_cast<ReportDialog*>(dialog)->windowName()));
        // The QPointer turns null if the dialog is deleted after the menu was built; the click
        // then does nothing.
        QPointer<QWidget> target(dialog);
        connect(item, &QAction::triggered, this, [target] {
            if (target)
                bringForward(target);
        });
    }
}

void MdiReportForm::setOpenedFrom(QMdiSubWindow* viewer, QWidget* dialog) {
    // The dialog is stored as a QPointer inside a QVariant, so a deleted dialog reads back as null
    // instead of dangling.
    viewer->setProperty(kOpenedFrom, QVariant::fromValue(QPointer<QWidget>(dialog)));
}

void MdiReportForm::subWindowActivated(QMdiSubWindow* window) {
    // A null window (no child active) leaves the history unchanged.
    if (!window)
        return;
    // Keeps activated_ free of duplicates and ordered most recent last. The window is removed and
    // re-appended, and entries whose QPointer went null are dropped. Activations A, B, A leave the
    // list as B, A.
    activated_.removeAll(window);
    activated_.removeAll(nullptr);
    activated_.append(window);
    if (!window->property(kWatched).toBool()) {
        window->setProperty(kWatched, true);
        window->installEventFilter(this);
    }
}

bool MdiReportForm::eventFilter(QObject* watched, QEvent* event) {
    auto* window = qobject_cast<QMdiSubWindow*>(watched);
    // Only close events of viewers count; the panel's own close needs no restoring.
    if (window && event->type() == QEvent::Close && !isMenuPanel(window)) {
        // The workspace would bring its first child (the menu) forward;
        // the clerk expects the viewer opened before this one.
        if (window == workspace_->activeSubWindow())
            QTimer::singleShot(0, this, &MdiReportForm::bringLatestViewerForward);
        // If the viewer came from a dialog that is still visible, that dialog is raised too. This
        // is deferred so it comes after the workspace's own activation, and the dialog is checked
        // again when the timer fires, because it may have closed in the meantime.
        const auto from = window->property(kOpenedFrom).value<QPointer<QWidget>>();
        if (from && from->isVisible()) {
            QPointer<QWidget> dialog = from;
            QTimer::singleShot(0, this, [dialog] {
                if (dialog && dialog->isVisible())
                    bringForward(dialog);
            });
        }
    }
    // The event is never consumed, so the close goes ahead as usual.
    return QMainWindow::eventFilter(watched, event);
}

void MdiReportForm::bringLatestViewerForward() {
    QMdiSubWindow* active = workspace_->activeSubWindow();
    // If a visible viewer is already active, the workspace's own choice is kept.
    if (active && !isMenuPanel(active) && active->isVisible())
        return;
    const QList<QMdiSubWindow*> open = workspace_->subWindowList();
    // Walks the history from the newest end and takes the first window that is still in the
    // workspace, visible, not the panel and not active. With history Menu, V1, V2 and V2 just
    // closed, the menu is active and V2 is no longer visible, so V1 is chosen.
    for (auto it = activated_.crbegin(); it != activated_.crend(); ++it) {
        QMdiSubWindow* window = *it;
        if (window && open.contains(window) && !isMenuPanel(window) && window->isVisible() &&
            window != active) {
            workspace_->setActiveSubWindow(window);
            return;
        }
    }
}

void MdiReportForm::createToolbar() {
    toolbar_ = addToolBar(QStringLiteral("Toolbar1"));
    toolbar_->setObjectName(QStringLiteral("Toolbar1"));
    toolbar_->setAccessibleName(tr("Batch reports"));
    toolbar_->setMovable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (const ToolbarButton& button : kToolbarButtons) {
        const QString key = QString::fromLatin1(button.key);
        QAction* action = toolbar_->addAction(appIcon(button.icon), tr(button.caption));
        action->setObjectName(key);
        action->setToolTip(QString::fromLatin1(button.tip));
        action->setStatusTip(action->toolTip());
        // A window that is not part of the program yet has a disabled button.
        action->setEnabled(key == QLatin1String("Exit") || windowOpeners().contains(key));
        // Each lambda captures its own key by value, so every button dispatches its own entry.
        connect(action, &QAction::triggered, this, [this, key] { toolbarButtonClick(key); });
    }
}

void MdiReportForm::toolbarButtonClick(const QString& key) {
    if (key == QLatin1String("Exit")) {
        close();
        return;
    }
    // A key with no opener, or with an empty one, is ignored without a message.
    const auto opener = windowOpeners().constFind(key);
    if (opener != windowOpeners().constEnd() && *opener)
        (*opener)(this);
}

void MdiReportForm::showMenuPanel() {
    if (menuPanelOpener())
        menuPanelOpener()(this);
}

void MdiReportForm::pageSetup() {
    // A cancel is no failure: nothing to say, nothing changes.
    QPageSetupDialog dialog(&reportPrinter(), this);
    dialog.setWindowTitle(QStringLiteral("Page Setup"));
    dialog.exec();
}

// Offers a simple printer chooser over the shared report printer. The combo starts on the printer
// in use if it is installed, otherwise on the system default. If neither is listed, indexOf gives
// -1 and max selects the first entry.
void MdiReportForm::printSetup() {
    QPrinter& printer = reportPrinter();
    const QStringList names = QPrinterInfo::availablePrinterNames();
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("frmPrintSetup"));
    dialog.setWindowTitle(QStringLiteral("Print Setup"));
    auto* layout = new QVBoxLayout(&dialog);
    // With no printers, the label carries the explanation instead, and the combo, OK and Page
    // Setup are disabled.
    auto* label = new QLabel(names.isEmpty() ? QStringLiteral("No printer is installed. Install a "
                                                              "printer and open Print Setup again.")
                                             : QStringLiteral("&Printer:"),
                             &dialog);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* choice = new QComboBox(&dialog);
    choice->setObjectName(QStringLiteral("cboPrinter"));
    choice->setAccessibleName(QStringLiteral("Printer"));
    choice->addItems(names);
    QString current = printer.printerName();
    if (!names.contains(current))
        current = QPrinterInfo::defaultPrinterName();
    choice->setCurrentIndex(std::max(0, int(names.indexOf(current))));
    choice->setEnabled(!names.isEmpty());
    label->setBuddy(choice);
    layout->addWidget(choice);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!names.isEmpty());
    auto* pageSetup =
        buttons->addButton(QStringLiteral("Page &Setup..."), QDialogButtonBox::ActionRole);
    pageSetup->setEnabled(!names.isEmpty());
    // The chosen name is applied before page setup so that the paper choices match that printer.
    // The change holds only if the dialog is accepted below.
    connect(pageSetup, &QPushButton::clicked, &dialog, [this, choice] {
        reportPrinter().setPrinterName(choice->currentText());
        this->pageSetup();
    });
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Captured before exec because Page Setup may already have changed the name. Cancel, or having
    // no printers, puts it back, so only OK with a printer listed changes the printer.
    const QString before = printer.printerName();
    if (dialog.exec() == QDialog::Accepted && !names.isEmpty())
        printer.setPrinterName(choice->currentText());
    else
        printer.setPrinterName(before);
}

bool MdiReportForm::confirmClose() {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Message"),
                    QStringLiteral("Are you sure you wish to Close the Program?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setAccessibleName(QStringLiteral("Message"));
    return execMessageBox(box) == QMessageBox::Yes;
}

void MdiReportForm::closeEvent(QCloseEvent* event) {
    workspace_->closeAllSubWindows();
    // Children are already closed before the question, so a No still leaves an empty workspace,
    // which is why the panel is reopened below.
    if (confirmClose()) {
        // Nothing of the program outlives its main window: a report window
        // left open would send its next report into a hidden window.
        bool allClosed = true;
        // On Yes, every other visible top-level window is asked to close; if any one refuses, the
        // form stays open.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w != this && w->isVisible() && !w->close())
                allClosed = false;
        }
        if (allClosed) {
            event->accept();
            return;
        }
    }
    event->ignore();
    // Reached on No or on a refusal. The panel was closed with the other children and must be
    // shown again.
    showMenuPanel();
}

} // namespace pelmar
