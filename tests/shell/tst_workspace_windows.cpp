// What a clerk sees of the windows: which one comes forward when a viewer
// closes, dialogs that stay reachable, batch windows clear of the toolbar,
// labels whose text screen readers can read, and the printer choice.

#include "../engine/EngineFixture.h"
#include "SkipOrFail.h"
#include "UiDriver.h"
#include "dialogs/ReportDialog.h"
#include "dialogs/daily/FrmEndOfDay.h"
#include "engine/ReportViewer.h"
#include "platform/user/SignInDialog.h"
#include "reporting/ReportPrinter.h"
#include "reporting/ReportRoutines.h"
#include "shell/MdiReportForm.h"
#include "shell/MenuPanel.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtTest>

using namespace pelmar;
using namespace pelmar::test;

namespace {

// A report dialog that stays open after its report, as the daily income one does.
class StayingDialog : public ReportDialog {
public:
    // The title is what the Window menu test matches, by any item whose text ends with it, so
    // changing it means changing those checks too.
    StayingDialog() {
        setWindowTitle(QStringLiteral("Daily Income Report"));
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("Period"), this));
    }
    // Makes runHandler callable from a test, so a report can be run through the dialog; the test
    // asserts the bool it returns with QVERIFY.
    bool run(const std::function<void()>& handler) { return runHandler(handler); }
};

// WA_DeleteOnClose makes close() remove the child from subWindowList, which the first test counts
// down to one; the last viewer added is expected to be the active one.
QMdiSubWindow* addViewer(MdiReportForm& form, const QString& title) {
    auto* child = form.workspace()->addSubWindow(new QWidget);
    child->setAttribute(Qt::WA_DeleteOnClose);
    child->setWindowTitle(title);
    child->showMaximized();
    return child;
}

QString activeTitle(const MdiReportForm& form) {
    QMdiSubWindow* active = form.workspace()->activeSubWindow();
    return active ? active->windowTitle() : QStringLiteral("<none>");
}

} // namespace

class WorkspaceWindowsTest : public QObject {
    Q_OBJECT

private slots:
    // Keeps the application running when the tests close forms and dialogs; the opener is
    // installed before any form exists, and the first test takes subWindowList().first() as the
    // panel, which holds only if the panel is added before any viewer.
    void initTestCase() {
        QApplication::setQuitOnLastWindowClosed(false);
        // The menu panel as the main window shows it: a frameless child
        // created first.
        MdiReportForm::setMenuPanelOpener([](QWidget* main) {
            auto* form = static_cast<MdiReportForm*>(main);
            QMdiSubWindow* panel = form->workspace()->addSubWindow(
                new QWidget, Qt::SubWindow | Qt::FramelessWindowHint);
            panel->setObjectName(QStringLiteral("frmMainWindow"));
            panel->setWindowTitle(QStringLiteral("Pelmar - Reports Menu"));
            panel->showMaximized();
        });
    }

    // Activation order here is panel, 1, panel, 2, panel, 3, so after closing 3 the most recently
    // active other window is the panel, yet 2 is expected: the form must prefer the viewer opened
    // before over the menu.
    void closingAViewerBringsTheOneOpenedBeforeIt() {
        MdiReportForm form;
        form.resize(1200, 800);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QMdiArea* area = form.workspace();
        QMdiSubWindow* panel = area->subWindowList().first();
        // Each viewer is run from the menu, which comes forward in between.
        QList<QMdiSubWindow*> viewers;
        for (const QString title : {"Audit Trail 1", "Audit Trail 2", "Audit Trail 3"}) {
            area->setActiveSubWindow(panel);
            viewers << addViewer(form, title);
        }
        QCOMPARE(activeTitle(form), QString("Audit Trail 3"));

        viewers[2]->close();
        // QTRY_COMPARE polls, because the new activation and the deletion of the closed child can
        // come after close() returns.
        QTRY_COMPARE(activeTitle(form), QString("Audit Trail 2"));
        viewers[1]->close();
        QTRY_COMPARE(activeTitle(form), QString("Audit Trail 1"));
        // With no viewer left, the menu.
        viewers[0]->close();
        QTRY_COMPARE(activeTitle(form), QString("Pelmar - Reports Menu"));
        // Only the panel remains, since every viewer was deleted on close.
        QCOMPARE(area->subWindowList().size(), 1);
    }

    // Viewers are active in the order A, B, C, then A by hand; C sits behind A, so closing it must
    // not move the focus, and closing A then leaves B as the only viewer.
    void aViewerBroughtForwardByHandStaysInFront() {
        MdiReportForm form;
        form.show();
        QMdiArea* area = form.workspace();
        QMdiSubWindow* a = addViewer(form, "A");
        addViewer(form, "B");
        QMdiSubWindow* c = addViewer(form, "C");
        area->setActiveSubWindow(a);
        // Closing one behind the active viewer changes nothing in front.
        c->close();
        // There is no change to poll for, so a fixed wait gives any deferred reactivation the
        // chance to happen before the check.
        QTest::qWait(50);
        QCOMPARE(activeTitle(form), QString("A"));
        a->close();
        QTRY_COMPARE(activeTitle(form), QString("B"));
    }

    // The dialog is a top-level window outside the workspace; the form's Window menu must list it
    // and bring it forward when the item is chosen.
    void openDialogsAreListedUnderWindowAndComeForward() {
        MdiReportForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* dialog = new StayingDialog;
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        form.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &form);

        auto* menu = form.findChild<QMenu*>("mnuWindow");
        // The signal is emitted by hand, in place of opening the menu, to make the menu rebuild
        // its items before they are read.
        emit menu->aboutToShow();
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (a->text().endsWith("Daily Income Report"))
                item = a;
        QVERIFY2(item, "the open dialog is not under Window");
        item->trigger();
        QTRY_COMPARE(QApplication::activeWindow(), dialog);
        dialog->close();
        // Lets pending events run after the close, so the rebuilt menu no longer finds the dialog.
        QTest::qWait(0);
        emit menu->aboutToShow();
        for (QAction* a : menu->actions())
            QVERIFY(!a->text().endsWith("Daily Income Report"));
    }

    // The report is run from inside the dialog, and its viewer, titled "Series", must land in the
    // workspace; once focus has passed to the form, closing that viewer must hand focus back to
    // the dialog.
    void aDialogThatStaysOpenComesBackWhenItsViewerCloses() {
        if (!TestDatabase::available())
            pelmar::test::skipOrFail(QStringLiteral("no test database (run through scripts/test)"));
        loadEngineFixture();
        useTestLogOn();
        MdiReportForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* dialog = new StayingDialog;
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QVERIFY(dialog->run([] {
            OpenReport(engineTemplates() + "/series.rpt", "Reports", {20, 5});
            ShowReport(false, QStringLiteral("Series"), false, false);
        }));
        QMdiSubWindow* viewer = form.workspace()->activeSubWindow();
        QVERIFY(viewer && viewer->windowTitle() == "Series");
        // The viewer has the clerk's attention; the dialog is behind.
        form.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &form);
        viewer->close();
        QTRY_COMPARE(QApplication::activeWindow(), dialog);
        dialog->close();
    }

    // The form is moved off the screen origin so that the check compares real global positions,
    // not two values that are both near zero.
    void batchWindowsOpenClearOfTheToolbar() {
        MdiReportForm form;
        form.move(40, 30);
        form.resize(1200, 800);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* batch = ReportDialog::open<FrmEndOfDay>();
        QVERIFY(QTest::qWaitForWindowExposed(batch));
        // The global y just below the toolbar: a toolbar that maps to y 60 with height 30 gives
        // 90, and the batch window's frame must start at 90 or lower on screen.
        const int toolbarBottom =
            form.toolbar()->mapToGlobal(QPoint(0, form.toolbar()->height())).y();
        QVERIFY2(batch->frameGeometry().top() >= toolbarBottom,
                 qPrintable(QString("window at %1, toolbar ends at %2")
                                .arg(batch->frameGeometry().top())
                                .arg(toolbarBottom)));
        batch->close();
    }

    // Screen readers read a label's accessible name in place of its text;
    // these labels keep a name that says what they are and give their text
    // as value and through the text interface.
    void changingLabelsKeepTheirTextReadable_data() {
        // "which" picks the widget the row builds; "name" is the accessible name its label must
        // report.
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("name");
        QTest::newRow("sign-in error") << "signin"
                                       << "Sign-in error";
        QTest::newRow("status: user") << "panel1"
                                      << "Current user";
        QTest::newRow("status: date") << "panel2"
                                      << "Date";
        QTest::newRow("status: time") << "panel3"
                                      << "Time";
        QTest::newRow("viewer's page") << "page"
                                       << "Page";
    }

    // owner holds whichever widget the row builds and deletes it when the row ends, also when a
    // check returns early.
    void changingLabelsKeepTheirTextReadable() {
        QFETCH(QString, which);
        QFETCH(QString, name);
        std::unique_ptr<QWidget> owner;
        QLabel* label = nullptr;
        if (which == "signin") {
            auto* signIn = new SignInDialog;
            owner.reset(signIn);
            // Puts text in the error label, so the checks below have something to read.
            signIn->showError("The password is wrong. Type it again.");
            label = signIn->findChild<QLabel*>("lblError");
        } else if (which.startsWith("panel")) {
            auto* panel = new MenuPanel(MenuPanel::SignedInUser{"Ana Cruz", "DB1"});
            owner.reset(panel);
            panel->resize(1000, 700);
            panel->load();
            // The last character picks the panel: "panel2" gives statusPanel(2).
            label = panel->statusPanel(which.right(1).toInt());
        } else {
            // This row finds its label by accessible name, so the Name check passes by
            // construction here; what this row tests is Value and the text interface. If several
            // labels match, the last one wins.
            auto* viewer = new engine::ReportViewer;
            owner.reset(viewer);
            for (QLabel* l : viewer->findChildren<QLabel*>())
                if (l->accessibleName() == name)
                    label = l;
        }
        owner->show();
        QVERIFY(label);
        // With empty text, the Value and text-interface comparisons would pass without proving
        // anything.
        QVERIFY2(!label->text().isEmpty(), "the label shows nothing to read");
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), name);
        QCOMPARE(iface->text(QAccessible::Value), label->text());
        QAccessibleTextInterface* text = iface->textInterface();
        QVERIFY2(text, "no text interface");
        // Reads from 0 to characterCount(), which is the whole text.
        QCOMPARE(text->text(0, text->characterCount()), label->text());
    }

    void printSetupChoosesThePrinter() {
        MdiReportForm form;
        form.show();
        const QStringList printers = QPrinterInfo::availablePrinterNames();
        QString seenTitle;
        QStringList offered;
        bool okEnabled = true;
        // The handler receives the modal dialog that the action opens; the checks after trigger
        // read what it captured. If it never runs, seenTitle stays empty and the title check
        // fails.
        whenModalAppears([&](QWidget* dialog) {
            seenTitle = dialog->windowTitle();
            auto* choice = dialog->findChild<QComboBox*>("cboPrinter");
            for (int i = 0; choice && i < choice->count(); ++i)
                offered << choice->itemText(i);
            if (choice && choice->count() > 0)
                choice->setCurrentIndex(choice->count() - 1);
            auto* box = dialog->findChild<QDialogButtonBox*>();
            okEnabled = box->button(QDialogButtonBox::Ok)->isEnabled();
            if (okEnabled)
                QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
            else
                qobject_cast<QDialog*>(dialog)->reject();
        });
        form.findChild<QAction*>("mnuPrintSetup")->trigger();
        QCOMPARE(seenTitle, QString("Print Setup"));
        QCOMPARE(offered, printers);
        // With no printers, OK must be disabled and the dialog is rejected, so no printer name is
        // checked.
        QCOMPARE(okEnabled, !printers.isEmpty());
        if (!printers.isEmpty())
            QCOMPARE(reportPrinter().printerName(), printers.last());
    }
};

QTEST_MAIN(WorkspaceWindowsTest)
#include "tst_workspace_windows.moc"
