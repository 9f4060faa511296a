/*
 * Checks the menu table, the menu panel's buttons and the way each button opens its report dialog.
 * NamedDialog<N> is a ProbeDialog whose object name is the N-th name from dialogNames. registerAll
 * sets an opener for each of those names through setDialogOpener. ProbeDialog::last points at the
 * most recently loaded probe, and the checks read it after each click. FailingDialog and
 * FailingOkDialog throw from the load and from the OK handler, to check that the error is shown
 * and that the cursor and progress window are reset. cleanup clears every opener and closes all
 * top-level dialogs, so each case starts with none registered or open.
 */
#include "RecordingReports.h"
#include "RecordingStatements.h"
#include "UiDriver.h"
#include "dialogs/ReportDialog.h"
#include "platform/Error.h"
#include "platform/SessionContext.h"
#include "reporting/ReportRoutines.h"
#include "shell/Dispatcher.h"
#include "shell/MenuPanel.h"
#include "shell/ReportDialogs.h"

#include <QApplication>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <stdexcept>

using namespace pelmar;
using namespace pelmar::test;

namespace {

// The dialog names the menu uses, each once, in the order of their first button.
const QStringList& dialogNames() {
    // Built once, on the first call: if the entries name A, B, A, the list is A, B.
    static const QStringList names = [] {
        QStringList out;
        for (const MenuEntry& entry : menuEntries())
            if (!out.contains(QString::fromLatin1(entry.dialog)))
                out << QString::fromLatin1(entry.dialog);
        return out;
    }();
    return names;
}
// Probe dialogs are types, so their number is fixed; the menu may use fewer.
constexpr int kDialogCount = 16;

// A dialog that notes what its handlers saw.  Its caption comes from the
// ReportType at load, as the real dialogs do.
class ProbeDialog : public ReportDialog {
public:
    // Set by every load and cleared in cleanup, so a case sees only dialogs it opened.
    static inline ProbeDialog* last = nullptr;
    int loads = 0;
    QString loadedWith;
    QString okSaw;

    // Reads the report type when OK is pressed, which shows whether a later open changed it.
    void ok() { okSaw = reportType(); }

protected:
    void loadForm() override {
        ++loads;
        loadedWith = reportType();
        // For report type "2" the caption becomes "Report 2".
        setWindowTitle(QStringLiteral("Report ") + reportType());
        last = this;
    }
};

template <int N> class NamedDialog : public ProbeDialog {
public:
    // value(N) gives an empty name when N is past the menu's dialogs, so spare probe types cost
    // nothing.
    NamedDialog() { setObjectName(dialogNames().value(N)); }
};

template <int N> void showNamed(const std::optional<QString>& reportType) {
    // Each N is its own type, so open keeps one instance per dialog name.
    ReportDialog::open<NamedDialog<N>>(reportType);
}

template <int... N> void registerAll(std::integer_sequence<int, N...>) {
    ((N < dialogNames().size() ? setDialogOpener(dialogNames()[N], &showNamed<N>) : void()), ...);
}

void unregisterAll() {
    // A null opener leaves the name without a dialog, which leaves its buttons disabled.
    for (const QString& name : dialogNames())
        setDialogOpener(name, nullptr);
}

class FailingDialog : public ReportDialog {
public:
    // Chooses which exception the load throws: std::runtime_error when true, Error when false.
    static inline bool standardException = false;
    static inline int created = 0;
    // Counts constructions, so a case can check that a failing click built exactly one dialog.
    FailingDialog() { ++created; }

protected:
    void loadForm() override {
        if (standardException)
            throw std::runtime_error("out of memory while loading");
        throw Error(QStringLiteral("The server DB1 refused the connection."));
    }
};

// A dialog whose OK handler fails, run the way the real dialogs run theirs.
class FailingOkDialog : public ReportDialog {
public:
    bool pressOk() {
        // Returns false when the handler throws, as the last case checks.
        return runHandler([] { throw Error(QStringLiteral("The template is missing.")); });
    }
};

void showFailing(const std::optional<QString>& reportType) {
    ReportDialog::open<FailingDialog>(reportType);
}

void showPanel(MenuPanel& panel) {
    panel.resize(1000, 700);
    panel.load();
    panel.show();
}

// The button of a menu entry, its category clicked open as a user would.
FlatPictureButton* menuButton(MenuPanel& panel, const MenuEntry& entry) {
    // The category is clicked first, because fltSubMenu(item) is a button of the category that is
    // currently open.
    QTest::mouseClick(panel.cmdMainMenu(entry.category), Qt::LeftButton);
    return panel.fltSubMenu(entry.item);
}

void closeTopLevelDialogs() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<ReportDialog*>(w))
            w->close();
    // Delivers pending deferred deletions, so dialogs scheduled for deletion are gone before the
    // next case.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class DispatcherTest : public QObject {
    Q_OBJECT

    // One row per button of the program's menu.
    void everyButton();

private slots:
    void initTestCase();
    void cleanup();
    void everyButtonHasOnePlaceAndThePanelShowsIt();
    void withoutDialogsEveryButtonIsDisabled();
    // Both data functions share everyButton, so each test gets one row per menu entry, named by
    // its caption.
    void everyButtonOpensItsWindow_data() { everyButton(); }
    void everyButtonOpensItsWindow();
    void everyButtonOpensItsDialogWithItsReportType_data() { everyButton(); }
    void everyButtonOpensItsDialogWithItsReportType();
    void secondClickBringsTheOpenDialogForward();
    void closedDialogLoadsAfresh();
    void failedLoadShowsTheErrorAndGoesOn_data();
    void failedLoadShowsTheErrorAndGoesOn();
    void dialogShownDirectlyStillLoadsOnce();
    void failedHandlerKeepsTheDialogOpen();
};

void DispatcherTest::initTestCase() {
    // The cases close every dialog, so the application must not quit when its last window closes.
    QApplication::setQuitOnLastWindowClosed(false);
}

void DispatcherTest::cleanup() {
    unregisterAll();
    closeTopLevelDialogs();
    ProbeDialog::last = nullptr;
}

void DispatcherTest::everyButtonHasOnePlaceAndThePanelShowsIt() {
    QVERIFY(!menuEntries().empty());
    QVERIFY2(dialogNames().size() <= kDialogCount, "raise kDialogCount to the menu's dialogs");
    int category = 0;
    int item = 0;
    for (const MenuEntry& entry : menuEntries()) {
        // Ordered by category, items numbered from 0 without a gap.
        if (entry.category != category) {
            // Categories have to rise by exactly one, and each time they do, the item number
            // starts again at 0.
            QCOMPARE(entry.category, category + 1);
            category = entry.category;
            item = 0;
        }
        QCOMPARE(entry.item, item++);
        // findMenuEntry has to return the table's own element, so the addresses are compared.
        QCOMPARE(findMenuEntry(entry.category, entry.item), &entry);
        QCOMPARE(MenuPanel::categoryItems(entry.category).value(entry.item),
                 QString::fromLatin1(entry.caption));
    }
    // The last category seen plus one has to equal the panel's number of categories, so no
    // category is left without entries.
    QCOMPARE(category + 1, int(MenuPanel::categories().size()));
}

void DispatcherTest::withoutDialogsEveryButtonIsDisabled() {
    MenuPanel panel(MenuPanel::SignedInUser{"Ana", "DB1"});
    showPanel(panel);
    // cleanup has cleared every opener, so every visible button of every category should be
    // disabled.
    for (int category = 0; category < 8; ++category) {
        panel.categoryClick(category);
        const int items = int(MenuPanel::categoryItems(category).size());
        for (int item = 0; item < items; ++item) {
            FlatPictureButton* button = panel.fltSubMenu(item);
            QVERIFY2(button->isVisible() && !button->isEnabled(), qPrintable(button->text()));
        }
    }
    // A click on a disabled button does nothing at all: no dialog, no message.
    panel.categoryClick(0);
    QTest::mouseClick(panel.fltSubMenu(1), Qt::LeftButton);
    QTest::qWait(50);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);

    // Called directly, a button without a dialog is an error naming it.
    try {
        // Category 0, item 1 is the Daily Income Report button, and the error has to name its
        // caption.
        OpenMenuItem(0, 1);
        QFAIL("expected an error");
    } catch (const Error& error) {
        QVERIFY(error.description().contains("Daily Income Report"));
    }
    QVERIFY_THROWS_EXCEPTION(Error, OpenMenuItem(7, 5));
}

void DispatcherTest::everyButton() {
    QTest::addColumn<int>("row");
    for (int i = 0; i < int(menuEntries().size()); ++i)
        QTest::newRow(menuEntries()[i].caption) << i;
}

// The program's own dialogs behind the program's own table.
void DispatcherTest::everyButtonOpensItsWindow() {
    QFETCH(int, row);
    const MenuEntry& entry = menuEntries()[row];
    registerReportDialogs();
    // The guard clears the real openers even when a check fails early.
    const auto unregister = qScopeGuard([] { unregisterAll(); });
    // A fixed server date lets the dialogs that default their dates from it load the same way on
    // every run.
    session().ServerDate = QDateTime(QDate(2012, 3, 15), QTime(9, 30));
    RecordingStatements statements; // dialogs that read lists read none

    MenuPanel panel(MenuPanel::SignedInUser{"Ana", "DB1"});
    showPanel(panel);
    FlatPictureButton* button = menuButton(panel, entry);
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);

    QList<ReportDialog*> open;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<ReportDialog*>(w); dialog && dialog->isVisible())
            open << dialog;
    QCOMPARE(open.size(), 1);
    QCOMPARE(open.first()->objectName(), QString::fromLatin1(entry.dialog));
}

void DispatcherTest::everyButtonOpensItsDialogWithItsReportType() {
    QFETCH(int, row);
    const MenuEntry& want = menuEntries()[row];
    // Registers a probe for every dialog name the menu uses.
    registerAll(std::make_integer_sequence<int, kDialogCount>{});

    MenuPanel panel(MenuPanel::SignedInUser{"Ana", "DB1"});
    showPanel(panel);
    FlatPictureButton* button = menuButton(panel, want);
    QCOMPARE(button->text(), QString::fromLatin1(want.caption));
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);

    ProbeDialog* dialog = ProbeDialog::last;
    QVERIFY(dialog);
    QCOMPARE(dialog->objectName(), QString::fromLatin1(want.dialog));
    QCOMPARE(dialog->loadedWith,
             want.reportType ? QString::fromLatin1(want.reportType) : QString());
    QCOMPARE(dialog->loads, 1);
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->parentWidget(), nullptr);
}

void DispatcherTest::secondClickBringsTheOpenDialogForward() {
    registerAll(std::make_integer_sequence<int, kDialogCount>{});
    MenuPanel panel(MenuPanel::SignedInUser{"Ana", "DB1"});
    showPanel(panel);
    panel.categoryClick(2);

    panel.fltSubMenu(2)->click(); // Aging Analysis - Summary
    ProbeDialog* aging = ProbeDialog::last;
    QVERIFY(aging);
    QCOMPARE(aging->windowTitle(), QString("Report 2"));

    panel.activateWindow();
    // Both aging buttons use the same dialog: the second click neither reloads it nor changes its
    // caption, but does set its report type to "1", as ok shows.
    panel.fltSubMenu(1)->click(); // Aging Analysis - Detail Report
    QCOMPARE(ProbeDialog::last, aging);
    QCOMPARE(aging->loads, 1);
    QCOMPARE(aging->windowTitle(), QString("Report 2"));
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(aging));
    aging->ok();
    QCOMPARE(aging->okSaw, QString("1"));

    // A button without ReportType leaves the open dialog's value alone.
    QCOMPARE(ReportDialog::open<NamedDialog<6>>(std::nullopt), static_cast<ProbeDialog*>(aging));
    aging->ok();
    QCOMPARE(aging->okSaw, QString("1"));
}

void DispatcherTest::closedDialogLoadsAfresh() {
    registerAll(std::make_integer_sequence<int, kDialogCount>{});
    OpenMenuItem(2, 7); // Monthly Miscellaneous Report
    QPointer<ProbeDialog> first = ProbeDialog::last;
    QCOMPARE(first->loadedWith, QString("M"));
    // Rejecting the dialog deletes it later on, so the check waits, and after that no instance is
    // kept.
    first->reject();
    QTRY_VERIFY(first.isNull());
    QCOMPARE(ReportDialog::instance<NamedDialog<9>>(), nullptr);

    // The same dialog type is built and loaded afresh, now with report type "Y".
    OpenMenuItem(5, 1); // Year End Miscellaneous Report, the same dialog
    ProbeDialog* second = ProbeDialog::last;
    QVERIFY(second);
    QCOMPARE(second->loads, 1);
    QCOMPARE(second->loadedWith, QString("Y"));
    QCOMPARE(second->objectName(), QString("frmReportMonthMiscellaneous"));
}

void DispatcherTest::failedLoadShowsTheErrorAndGoesOn_data() {
    QTest::addColumn<bool>("standardException");
    QTest::addColumn<QString>("message");
    QTest::newRow("program error") << false << "The server DB1 refused the connection.";
    QTest::newRow("other exception") << true << "out of memory while loading";
}

void DispatcherTest::failedLoadShowsTheErrorAndGoesOn() {
    QFETCH(bool, standardException);
    QFETCH(QString, message);
    FailingDialog::standardException = standardException;
    registerAll(std::make_integer_sequence<int, kDialogCount>{});
    // Set after registerAll, so the frmAging name opens the failing dialog instead of the probe.
    setDialogOpener("frmAging", &showFailing);

    MenuPanel panel(MenuPanel::SignedInUser{"Ana", "DB1"});
    showPanel(panel);
    panel.categoryClick(2);
    // A wait cursor is set so the case can check that the failure path removes it.
    QApplication::setOverrideCursor(Qt::WaitCursor);

    const int created = FailingDialog::created;
    MessageBoxSeen seen;
    // Presses OK on the next message box and records what it said.
    answerMessageBox("OK", &seen);
    QTest::mouseClick(panel.fltSubMenu(1), Qt::LeftButton);
    QVERIFY(seen.shown);
    QCOMPARE(seen.text, message);
    QCOMPARE(FailingDialog::created, created + 1);
    // A dialog whose load failed is not kept as the instance.
    QCOMPARE(ReportDialog::instance<FailingDialog>(), nullptr);
    QCOMPARE(QApplication::overrideCursor(), nullptr);

    // The panel goes on: the next button still opens its dialog.
    QTest::mouseClick(panel.fltSubMenu(6), Qt::LeftButton);
    QVERIFY(ProbeDialog::last);
    QCOMPARE(ProbeDialog::last->objectName(), QString("frmReportMonthBefore"));
    QCOMPARE(ProbeDialog::last->loadedWith, QString("6"));
}

void DispatcherTest::dialogShownDirectlyStillLoadsOnce() {
    // Shown without open, the dialog still loads on its first show, and only on that one.
    auto* dialog = new NamedDialog<0>;
    dialog->setReportType("3");
    dialog->show();
    QCOMPARE(dialog->loads, 1);
    QCOMPARE(dialog->loadedWith, QString("3"));
    dialog->hide();
    dialog->show();
    QCOMPARE(dialog->loads, 1);

    // Shown directly, a failing load is reported and the dialog goes away.
    FailingDialog::standardException = false;
    QPointer<FailingDialog> failing = new FailingDialog;
    MessageBoxSeen seen;
    answerMessageBox("OK", &seen);
    // The error is reported and the dialog deleted later on, so both checks wait.
    failing->show();
    QTRY_VERIFY(seen.shown);
    QCOMPARE(seen.text, QString("The server DB1 refused the connection."));
    QTRY_VERIFY(failing.isNull());
}

void DispatcherTest::failedHandlerKeepsTheDialogOpen() {
    RecordingReports reports;
    FailingOkDialog* dialog = ReportDialog::open<FailingOkDialog>(QString("0"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The progress window is opened so the case can check that a failed handler closes it.
    OpenProgressWindow();
    QVERIFY(reports.progressWindowOpen);
    MessageBoxSeen seen;
    answerMessageBox("OK", &seen);
    QVERIFY(!dialog->pressOk());
    QVERIFY(seen.shown);
    QCOMPARE(seen.text, QString("The template is missing."));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QVERIFY(!reports.progressWindowOpen);
    // After a failed handler the dialog stays visible and stays the registered instance.
    QVERIFY(dialog->isVisible());
    QCOMPARE(ReportDialog::instance<FailingOkDialog>(), dialog);
}

QTEST_MAIN(DispatcherTest)
#include "tst_dispatcher.moc"
