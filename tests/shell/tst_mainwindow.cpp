/*
 * Tests the main report window: its caption, menus and toolbar, the Window menu's numbered list of
 * child windows, and what happens when the user answers the close confirmation. initTestCase
 * installs two static openers that bump member counters, and they stay installed for every later
 * slot. Tests therefore compare a counter with the value it had just before the action, not with a
 * fixed number. Message boxes and modal dialogs block the action that raises them, so the UiDriver
 * answer hooks are always registered before the triggering call.
 */
#include "UiDriver.h"
#include "platform/Workspace.h"
#include "shell/MdiReportForm.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QToolBar>
#include <QWindow>

using namespace pelmar;
using namespace pelmar::test;

namespace {

// Separators become "-" so a whole menu compares as one list, e.g. the File menu reads {"&Page
// Setup", "P&rint Setup", "-", "E&xit"}.
QStringList captionsOf(const QList<QAction*>& actions) {
    QStringList captions;
    for (QAction* a : actions)
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return captions;
}

// WA_DeleteOnClose makes a closed child destroy itself, so the No answer's closing of children
// empties subWindowList; show() is needed for the child to count as open.
QMdiSubWindow* addChild(MdiReportForm& form, const QString& title) {
    auto* child = form.workspace()->addSubWindow(new QWidget);
    child->setAttribute(Qt::WA_DeleteOnClose);
    child->setWindowTitle(title);
    child->show();
    return child;
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void captionMenusAndToolbar();
    void toolbarButtonsOpenTheirWindows();
    void windowMenuListsAndSwitchesChildren();
    void answeringNoKeepsTheWindowAndClosesChildren_data();
    void answeringNoKeepsTheWindowAndClosesChildren();
    void answeringYesCloses();
    void answeringYesClosesEveryWindow();
    void cancelledPageSetupSaysNothing();

private:
    // Shared by every slot because the openers set in initTestCase capture this object.
    int menuPanelShown_ = 0;
    int endOfDayOpened_ = 0;
};

void MainWindowTest::initTestCase() {
    // Without this, closing a form in one slot could quit the application before the remaining
    // slots run.
    QApplication::setQuitOnLastWindowClosed(false);
    MdiReportForm::setMenuPanelOpener([this](QWidget*) { ++menuPanelShown_; });
    MdiReportForm::setWindowOpener("EndOfDay", [this](QWidget*) { ++endOfDayOpened_; });
}

void MainWindowTest::captionMenusAndToolbar() {
    MdiReportForm form;
    form.show();
    QCOMPARE(form.windowTitle(), QString("Pelmar - Reports"));
    QVERIFY(!form.windowIcon().isNull());
    // The global accessor must give the same MDI area the form owns.
    QCOMPARE(mainWorkspace(), form.workspace());

    QCOMPARE(captionsOf(form.menuBar()->actions()), (QStringList{"&File", "&Window"}));
    auto* file = form.findChild<QMenu*>("mnuFile");
    QCOMPARE(captionsOf(file->actions()),
             (QStringList{"&Page Setup", "P&rint Setup", "-", "E&xit"}));

    QToolBar* toolbar = form.toolbar();
    QVERIFY(toolbar->isVisible());
    QStringList keys, tips;
    for (QAction* a : toolbar->actions()) {
        keys << a->objectName();
        tips << a->toolTip();
        QVERIFY2(!a->icon().isNull(), qPrintable(a->objectName()));
    }
    QCOMPARE(keys, (QStringList{"EndOfDay", "BeforeEOM", "AfterEOM", "EndOfYear", "Exit"}));
    QCOMPARE(tips[0], QString("Shows the options for the End Of Day Reports"));
    QCOMPARE(tips[2], QString("Shows the options for the reports AFTER END OF MONTH"));
    QCOMPARE(tips[3], QString("Shows the Options for YEARLY REPORTS"));
    QCOMPARE(tips[4], QString("QUITS the system"));
}

void MainWindowTest::toolbarButtonsOpenTheirWindows() {
    MdiReportForm form;
    form.show();
    // A window that is not in the program is a disabled button, never a
    // silent one; one that is opens on click.
    QVERIFY(form.findChild<QAction*>("EndOfDay")->isEnabled());
    // AfterEOM has no opener registered in initTestCase, so the button is expected disabled.
    QVERIFY(!form.findChild<QAction*>("AfterEOM")->isEnabled());
    QVERIFY(form.findChild<QAction*>("Exit")->isEnabled());
    // The counter keeps counts from earlier slots, so only the difference is checked.
    const int before = endOfDayOpened_;
    form.findChild<QAction*>("EndOfDay")->trigger();
    QCOMPARE(endOfDayOpened_, before + 1);
}

void MainWindowTest::windowMenuListsAndSwitchesChildren() {
    MdiReportForm form;
    form.show();
    addChild(form, "Daily Income Report");
    addChild(form, "Aging Report");
    auto* menu = form.findChild<QMenu*>("mnuWindow");
    // Emitting the signal stands in for opening the menu, which is expected to rebuild its window
    // list without popping up.
    emit menu->aboutToShow();
    const QStringList captions = captionsOf(menu->actions());
    QVERIFY(captions.contains("&1 Daily Income Report"));
    QVERIFY(captions.contains("&2 Aging Report"));
    menu->actions()[captions.indexOf("&1 Daily Income Report")]->trigger();
    QCOMPARE(form.workspace()->activeSubWindow()->windowTitle(), QString("Daily Income Report"));
}

void MainWindowTest::answeringNoKeepsTheWindowAndClosesChildren_data() {
    QTest::addColumn<bool>("closeBox");
    // Both exit paths, the File menu and the window system's close box, must ask the same
    // question.
    QTest::newRow("File, Exit") << false;
    QTest::newRow("close box") << true;
}

void MainWindowTest::answeringNoKeepsTheWindowAndClosesChildren() {
    QFETCH(bool, closeBox);
    MdiReportForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    addChild(form, "Viewer 1");
    addChild(form, "Viewer 2");
    const int panelsBefore = menuPanelShown_;

    MessageBoxSeen seen;
    // Registered before the trigger because the box is modal; seen records its title, text and
    // icon.
    answerMessageBox("No", &seen);
    if (closeBox)
        form.windowHandle()->close();
    else
        form.findChild<QAction*>("mnuExit")->trigger();

    QVERIFY(seen.shown);
    QCOMPARE(seen.title, QString("Message"));
    QCOMPARE(seen.text, QString("Are you sure you wish to Close the Program?"));
    QCOMPARE(seen.icon, int(QMessageBox::Critical));
    QVERIFY(form.isVisible());
    // QTRY because closed children are deleted on a later event loop pass, not at once.
    QTRY_VERIFY(form.workspace()->subWindowList().isEmpty());
    // After No, the menu panel is shown again exactly once.
    QCOMPARE(menuPanelShown_, panelsBefore + 1);
}

void MainWindowTest::answeringYesCloses() {
    MdiReportForm form;
    form.show();
    MessageBoxSeen seen;
    answerMessageBox("Yes", &seen);
    form.findChild<QAction*>("Exit")->trigger();
    QVERIFY(seen.shown);
    QVERIFY(!form.isVisible());
}

// A report window left open would show its next report in the hidden main
// window; confirming the close closes every window of the program.
void MainWindowTest::answeringYesClosesEveryWindow() {
    MdiReportForm form;
    form.show();
    QDialog reportDialog;
    reportDialog.setWindowTitle("Daily Report");
    reportDialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reportDialog));
    answerMessageBox("Yes");
    form.windowHandle()->close();
    // The close request goes through the event loop, so visibility is polled.
    QTRY_VERIFY(!form.isVisible());
    QVERIFY(!reportDialog.isVisible());
}

void MainWindowTest::cancelledPageSetupSaysNothing() {
    MdiReportForm form;
    form.show();
    QString dialogTitle;
    // The hook must be in place before the trigger, since the Page Setup dialog blocks; reject()
    // acts as Cancel.
    whenModalAppears([&](QWidget* dialog) {
        dialogTitle = dialog->windowTitle();
        qobject_cast<QDialog*>(dialog)->reject();
    });
    form.findChild<QAction*>("mnuPageSetup")->trigger();
    QCOMPARE(dialogTitle, QString("Page Setup"));
    // Gives any message that would follow the cancel time to appear before checking that none did.
    QTest::qWait(100);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(!(qobject_cast<QMessageBox*>(w) && w->isVisible()));
    QVERIFY(form.isVisible());
}

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
