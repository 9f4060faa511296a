#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <functional>

class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;

namespace pelmar {

// The main window: a frame for the menu panel and the report viewers, with
// the File and Window menus and the toolbar of the batch windows.
class MdiReportForm : public QMainWindow {
    Q_OBJECT

public:
    explicit MdiReportForm(QWidget* parent = nullptr);
    ~MdiReportForm() override;

    QMdiArea* workspace() const { return workspace_; }
    QToolBar* toolbar() const { return toolbar_; }

    // Opens the window behind a toolbar key ("EndOfDay", "AfterEOM",
    // "EndOfYear", "BeforeEOM") or closes the program for "Exit".
    void toolbarButtonClick(const QString& key);

    // Shows the menu panel as a child window (once it exists).
    void showMenuPanel();

    // What opens each batch window and the menu panel; set by the units
    // that provide them.
    using WindowOpener = std::function<void(QWidget* mainWindow)>;
    static void setWindowOpener(const QString& key, WindowOpener opener);
    static void setMenuPanelOpener(WindowOpener opener);

    // The window a viewer was run from (a dialog that stays open): it comes
    // to the front again when the viewer closes.
    static void setOpenedFrom(QMdiSubWindow* viewer, QWidget* dialog);

public slots:
    void pageSetup();
    // Chooses the printer every print goes to.
    void printSetup();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createMenus();
    void createToolbar();
    void refreshWindowMenu();
    bool confirmClose();
    void subWindowActivated(QMdiSubWindow* window);
    void bringLatestViewerForward();

    QMdiArea* workspace_;
    QMenu* windowMenu_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    // Child windows by activation, the most recent last.
    QList<QPointer<QMdiSubWindow>> activated_;
};

} // namespace pelmar
