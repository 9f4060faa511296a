// The lookup dialog and its callers against the recording statement layer:
// the statement of each search, the keyboard rules, the protocol, and the
// lookups of the department report when a code box is left.

#include "RecordingReports.h"
#include "RecordingStatements.h"
#include "UiDriver.h"
#include "dialogs/monthly/FrmMiscellaneous.h"
#include "dialogs/monthly/FrmReportMonthMiscellaneous.h"
#include "lookup/FrmSearch.h"
#include "lookup/RecordSetModel.h"
#include "platform/SessionContext.h"
#include "shell/Dispatcher.h"
#include "shell/ReportDialogs.h"

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace pelmar;
using namespace pelmar::test;

namespace {

// Every '##' in a template is replaced by the criteria, with each apostrophe doubled. With
// criteria AB this becomes Reports..sp_Rep_SearchClass 'AB'.
const QString kClassQuery = "Reports..sp_Rep_SearchClass '##'";
// The first argument stays fixed at '0' and only the second takes the criteria. Typing mi in the
// department code box therefore gives '0','MI', as departmentLookupOnLeaving expects.
const QString kMiscQuery = "Reports..sp_Rep_SearchMiscellaneousRevenue '0','##'";

// The rows are in name order, with Name first and Code second. The tests expect row 0 to be
// CORPORATE ACCOUNTS, and after a pick they expect Revenue to hold the name column and ResultCode
// to hold the code column.
RecordSet classes() {
    return rowSet({"Name", "Code"}, {{"CORPORATE ACCOUNTS", "03"},
                                     {"GOVERNMENT", "05"},
                                     {"HMO / INSURANCE", "04"},
                                     {"PATIENTS (CASH)", "01"}});
}

// Shows the shared search with the protocol and runs the script while it is
// up; returns once it has closed.
void showSearch(const QString& criteria, const QString& query,
                std::function<void(FrmSearch&)> script) {
    // One dialog is shared and reused across calls. Valid, ResultCode and Revenue read after exec
    // therefore reflect the latest run, which cancelKeepsEarlierResults depends on.
    FrmSearch& search = FrmSearch::shared();
    search.setSearchCaption("Class");
    search.setCriteria(criteria);
    search.setQuery(query);
    // The hook is armed before exec because exec blocks until the dialog closes. If the script
    // leaves the dialog open, reject makes exec return instead of leaving the test waiting.
    whenModalAppears([&search, script](QWidget*) {
        script(search);
        if (search.isVisible())
            search.reject();
    });
    search.exec();
}

// This is -1 when the grid has no current index, since an invalid QModelIndex reports row -1.
int currentRow(const FrmSearch& search) {
    return search.grdDispWindow()->currentIndex().row();
}

} // namespace

// Each test builds its own RecordingStatements, so its statement list starts empty. The FrmSearch
// returned by shared() persists from test to test, along with its last result.
class SearchDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void statementText_data();
    void statementText();
    void loadShowsTheFirstRow();
    void typingSearchesInCapitals();
    void gridMovesWithoutSearching();
    void enterChoosesTheTopVisibleRow();
    void downGoesToTheGrid();
    void emptyResult();
    void cancelKeepsEarlierResults();
    void failedSearchIsShown();

    void departmentKeys();
    void departmentLookupOnLeaving();
    void departmentOkAfterLookup();
    void departmentSlowClickLooksUpThenRuns();
    void departmentCancelLooksNothingUp();
    void departmentYearEnd();

    void maintenanceListAndFilter();
    void maintenancePickSaveAndNew();
    void maintenanceRefusedSaveKeepsTheEntry();
};

// The C locale makes date and number text independent of the host, so strings such as MM/yyyy and
// 03/01/2012 compare exactly.
void SearchDialogTest::initTestCase() {
    QLocale::setDefault(QLocale::c());
    registerReportDialogs();
}

// The session is reset before each test. The server date of 15 March 2012 caps the report date and
// yields the March range 03/01/2012 to 03/31/2012 in the recompute statements. The company name is
// what lblHospital shows.
void SearchDialogTest::init() {
    session().ReportsFolder = "/opt/pelmar\\REPORTS";
    session().CompanyAddress = "12 Harbour Road";
    session().CompanyName = "St. Brigid's Test Hospital";
    session().ServerDate = QDateTime(QDate(2012, 3, 15), QTime(9, 30));
}

// Only top-level widgets that cast to ReportDialog are deleted. A dialog left open by one test
// therefore cannot be found by ReportDialog::instance in the next test.
void SearchDialogTest::cleanup() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<ReportDialog*>(w))
            delete w;
    }
}

// Each row gives a query template, the typed criteria and the exact statement the dialog must
// send.
void SearchDialogTest::statementText_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("criteria");
    QTest::addColumn<QString>("statement");
    QTest::newRow("text") << kClassQuery << "AB"
                          << "Reports..sp_Rep_SearchClass 'AB'";
    QTest::newRow("empty") << kClassQuery << ""
                           << "Reports..sp_Rep_SearchClass ''";
    // Both placeholders are filled, not only the first.
    QTest::newRow("two places") << "Reports..sp_Rep_SearchMiscellaneousRevenue '##','##'"
                                << "M"
                                << "Reports..sp_Rep_SearchMiscellaneousRevenue 'M','M'";
    // The apostrophe is doubled, so O'BRIEN stays inside one SQL literal.
    QTest::newRow("apostrophe stays inside its literal")
        << kMiscQuery << "O'BRIEN"
        << "Reports..sp_Rep_SearchMiscellaneousRevenue '0','O''BRIEN'";
    // A lone # as criteria is inserted once and is not read again as part of a placeholder. Only
    // the exact pair ## is replaced.
    QTest::newRow("placeholder is case-exact, text is inserted once")
        << "Reports..sp_Rep_SearchCompany '##'"
        << "#"
        << "Reports..sp_Rep_SearchCompany '#'";
}

// The static builder is checked on its own, and then the shown dialog must send exactly that one
// statement on load. The empty script leaves the dialog open, so showSearch rejects it.
void SearchDialogTest::statementText() {
    QFETCH(QString, query);
    QFETCH(QString, criteria);
    QFETCH(QString, statement);
    QCOMPARE(FrmSearch::searchStatement(query, criteria), statement);
    RecordingStatements db;
    showSearch(criteria, query, [](FrmSearch&) {});
    QCOMPARE(db.statements, QStringList{statement});
}

// After the first load, row 0 is current and its name is copied into the search box. Select is
// enabled and the box has focus. TypedByUser stays false because code, not typing, filled the box.
void SearchDialogTest::loadShowsTheFirstRow() {
    RecordingStatements db;
    db.answer("Reports..sp_Rep_SearchClass", classes());
    // This guards against the script never running, which would let every check inside it pass
    // unseen.
    bool checked = false;
    showSearch("", kClassQuery, [&](FrmSearch& s) {
        QCOMPARE(s.windowTitle(), QString("Class"));
        QCOMPARE(s.findChild<QLabel*>("lblTitle")->text(), QString("Class"));
        QCOMPARE(s.findChild<QLabel*>("lblHospital")->text(),
                 QString("St. Brigid's Test Hospital"));
        QCOMPARE(s.rows().rowCount(), 4);
        QCOMPARE(s.rows().headerData(0, Qt::Horizontal).toString(), QString("Name"));
        QCOMPARE(currentRow(s), 0);
        QCOMPARE(s.txtSearchStr()->text(), QString("CORPORATE ACCOUNTS"));
        QVERIFY(s.cmdSelect()->isEnabled());
        QVERIFY(!s.TypedByUser());
        QCOMPARE(s.focusWidget(), s.txtSearchStr());
        checked = true;
    });
    QVERIFY(checked);
    QCOMPARE(db.statements.size(), 1); // showing the row's name is no search
}

// Each keystroke searches again with the whole text upper-cased: a, then b, then backspace send
// 'A', 'AB' and 'A'. clear() sends nothing, so the only other statement is the initial ''.
// TypedByUser is still expected to be false after real keystrokes.
void SearchDialogTest::typingSearchesInCapitals() {
    RecordingStatements db;
    db.answer("Reports..sp_Rep_SearchClass", classes());
    showSearch("", kClassQuery, [&](FrmSearch& s) {
        s.txtSearchStr()->clear();
        QTest::keyClick(s.txtSearchStr(), Qt::Key_A);
        QTest::keyClicks(s.txtSearchStr(), "b");
        QCOMPARE(s.txtSearchStr()->text(), QString("AB"));
        QCOMPARE(s.Criteria(), QString("AB"));
        QVERIFY(!s.TypedByUser());
        QTest::keyClick(s.txtSearchStr(), Qt::Key_Backspace);
        QCOMPARE(s.Criteria(), QString("A"));
    });
    QCOMPARE(db.statements,
             (QStringList{"Reports..sp_Rep_SearchClass ''", "Reports..sp_Rep_SearchClass 'A'",
                          "Reports..sp_Rep_SearchClass 'AB'", "Reports..sp_Rep_SearchClass 'A'"}));
}

// The answer is registered by procedure name, so the 'G' search still returns all four rows.
// Moving the grid's current row copies that row's name into the box without a new statement. Only
// '' and 'G' are recorded.
void SearchDialogTest::gridMovesWithoutSearching() {
    RecordingStatements db;
    db.answer("Reports..sp_Rep_SearchClass", classes());
    showSearch("", kClassQuery, [&](FrmSearch& s) {
        QTest::keyClick(s.txtSearchStr(), Qt::Key_G); // a search, then browse
        s.grdDispWindow()->setFocus();
        s.grdDispWindow()->setCurrentIndex(s.rows().index(2, 0));
        QCOMPARE(s.txtSearchStr()->text(), QString("HMO / INSURANCE"));
        QTest::keyClick(s.grdDispWindow(), Qt::Key_Down);
        QCOMPARE(s.txtSearchStr()->text(), QString("PATIENTS (CASH)"));
    });
    QCOMPARE(db.statements,
             (QStringList{"Reports..sp_Rep_SearchClass ''", "Reports..sp_Rep_SearchClass 'G'"}));
}

// Return in the search box takes row 0 (CORPORATE ACCOUNTS, code 03) even though row 3 was made
// current.
void SearchDialogTest::enterChoosesTheTopVisibleRow() {
    RecordingStatements db;
    db.answer("Reports..sp_Rep_SearchClass", classes());
    showSearch("", kClassQuery, [&](FrmSearch& s) {
        s.grdDispWindow()->setCurrentIndex(s.rows().index(3, 0));
        QTest::keyClick(s.txtSearchStr(), Qt::Key_Return);
    });
    // The results are read from the shared dialog after exec has returned.
    FrmSearch& search = FrmSearch::shared();
    QVERIFY(search.Valid());
    QCOMPARE(search.ResultCode(), QString("03"));
    QCOMPARE(search.Revenue(), QString("CORPORATE ACCOUNTS"));

    // Enter or a double click in the grid takes the grid's current row.
    showSearch("", kClassQuery, [&](FrmSearch& s) {
        s.grdDispWindow()->setCurrentIndex(s.rows().index(1, 0));
        // In the grid, Enter takes the current row: row 1, GOVERNMENT, code 05.
        QTest::keyClick(s.grdDispWindow(), Qt::Key_Enter);
    });
    QCOMPARE(search.ResultCode(), QString("05"));
    showSearch("", kClassQuery, [&](FrmSearch& s) {
        const QModelIndex third = s.rows().index(2, 0);
        s.grdDispWindow()->setCurrentIndex(third);
        const QRect cell = s.grdDispWindow()->visualRect(third);
        // A single click only selects, so the dialog stays up. The double click then picks row 2,
        // code 04.
        QTest::mouseClick(s.grdDispWindow()->viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(s.isVisible());
        QTest::mouseDClick(s.grdDispWindow()->viewport(), Qt::LeftButton, {}, cell.center());
    });
    QVERIFY(search.Valid());
    QCOMPARE(search.ResultCode(), QString("04"));
    QCOMPARE(search.Revenue(), QString("HMO / INSURANCE"));
}

// Down in the box moves focus into the grid and resets the current row to 0, even though row 2 was
// current. It neither closes the dialog nor sends a second statement.
void SearchDialogTest::downGoesToTheGrid() {
    RecordingStatements db;
    db.answer("Reports..sp_Rep_SearchClass", classes());
    showSearch("", kClassQuery, [&](FrmSearch& s) {
        s.grdDispWindow()->setCurrentIndex(s.rows().index(2, 0));
        s.txtSearchStr()->setFocus();
        QTest::keyClick(s.txtSearchStr(), Qt::Key_Down);
        QCOMPARE(s.focusWidget(), s.grdDispWindow());
        QCOMPARE(currentRow(s), 0);
        QVERIFY(s.isVisible());
    });
    QCOMPARE(db.statements.size(), 1);
}

// No answer is registered, so the load yields no rows. Select is disabled, Return leaves the
// dialog open, and Valid stays false after it closes.
void SearchDialogTest::emptyResult() {
    RecordingStatements db;
    showSearch("ZZZ", kClassQuery, [&](FrmSearch& s) {
        QCOMPARE(s.rows().rowCount(), 0);
        QVERIFY(!s.cmdSelect()->isEnabled());
        QTest::keyClick(s.txtSearchStr(), Qt::Key_Return);
        QVERIFY(s.isVisible());
    });
    QVERIFY(!FrmSearch::shared().Valid());
}

// Select sets Valid with code 03. Escape and close each clear Valid, but ResultCode keeps the
// earlier pick, so a caller must test Valid before reading the code.
void SearchDialogTest::cancelKeepsEarlierResults() {
    RecordingStatements db;
    db.answer("Reports..sp_Rep_SearchClass", classes());
    showSearch("", kClassQuery, [](FrmSearch& s) { s.cmdSelect_Click(); });
    QVERIFY(FrmSearch::shared().Valid());
    showSearch("", kClassQuery, [](FrmSearch& s) { QTest::keyClick(&s, Qt::Key_Escape); });
    QVERIFY(!FrmSearch::shared().Valid());
    QCOMPARE(FrmSearch::shared().ResultCode(), QString("03"));
    showSearch("", kClassQuery, [](FrmSearch& s) { s.close(); });
    QVERIFY(!FrmSearch::shared().Valid());
}

// The failure is armed inside the script, after the initial load has already succeeded, and only
// for the exact 'X' statement. The message box answer must be armed before the keystroke because
// the error box is modal.
void SearchDialogTest::failedSearchIsShown() {
    RecordingStatements db;
    db.answer("Reports..sp_Rep_SearchClass", classes());
    MessageBoxSeen seen;
    showSearch("", kClassQuery, [&](FrmSearch& s) {
        db.fail("Reports..sp_Rep_SearchClass 'X'", "The server went away.");
        answerMessageBox("OK", &seen);
        QTest::keyClick(s.txtSearchStr(), Qt::Key_X);
        QVERIFY(seen.shown);
        QVERIFY(seen.text.contains("The server went away."));
        QVERIFY(s.isVisible());
        // After the failure the grid is empty and Select is disabled, while the typed X and the
        // open dialog remain.
        QCOMPARE(s.rows().rowCount(), 0);
        QVERIFY(!s.cmdSelect()->isEnabled());
        QCOMPARE(s.txtSearchStr()->text(), QString("X"));
    });
    QVERIFY(seen.shown);
}

// ---- the department report's lookup --------------------------------------

void SearchDialogTest::departmentKeys() {
    // Menu item (2, 7) is expected to open this dialog in its monthly form: MM/yyyy format, with
    // the date capped at the server date.
    OpenMenuItem(2, 7);
    auto* d = ReportDialog::instance<FrmReportMonthMiscellaneous>();
    QVERIFY(d);
    QCOMPARE(d->windowTitle(), QString("Monthly Miscellaneous Report"));
    QCOMPARE(d->dtpReportDate()->displayFormat(), QString("MM/yyyy"));
    QCOMPARE(d->dtpReportDate()->maximumDate(), QDate(2012, 3, 15));
    // Letters are capitalised and the apostrophe is dropped, so s'5 becomes S5.
    QTest::keyClicks(d->txtDept(0), "s'5");
    QCOMPARE(d->txtDept(0)->text(), QString("S5"));
}

void SearchDialogTest::departmentLookupOnLeaving() {
    RecordingStatements db;
    db.answer("Reports..sp_Rep_SearchMiscellaneousRevenue",
              rowSet({"Description", "Code"}, {{"MISCELLANEOUS INCOME", "MI"}}));
    auto* d = ReportDialog::open<FrmReportMonthMiscellaneous>(QString("M"));
    // The lookup runs when focus leaves the code box. The window must therefore be active and the
    // box must really hold focus, which QTRY waits for, before typing.
    QVERIFY(QTest::qWaitForWindowActive(d));
    d->txtDept(0)->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), d->txtDept(0));
    QTest::keyClicks(d->txtDept(0), "mi");

    // Enter moves on, and leaving the box looks the code up.
    QString criteria;
    // The hook records the criteria handed to the dialog and picks its first row. The criteria is
    // the upper-cased box text MI.
    whenModalAppears([&](QWidget*) {
        criteria = FrmSearch::shared().Criteria();
        FrmSearch::shared().cmdSelect_Click();
    });
    // Return moves focus to the next control, and leaving the box triggers the lookup. The
    // description then lands in txtDept(1), which QTRY waits for.
    QTest::keyClick(d->txtDept(0), Qt::Key_Return);
    QTRY_COMPARE(d->txtDept(1)->text(), QString("MISCELLANEOUS INCOME"));
    QCOMPARE(criteria, QString("MI"));
    QCOMPARE(db.statements, QStringList{"Reports..sp_Rep_SearchMiscellaneousRevenue '0','MI'"});
    QCOMPARE(d->txtDept(0)->text(), QString("MI"));

    // A cancelled lookup leaves both boxes as they are.
    d->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(d));
    d->txtDept(0)->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), d->txtDept(0));
    // setText sends nothing, but moving focus to the date edit still leaves the box and triggers a
    // second lookup, which is cancelled with Escape.
    d->txtDept(0)->setText("MX");
    whenModalAppears([](QWidget* m) { QTest::keyClick(m, Qt::Key_Escape); });
    d->dtpReportDate()->setFocus();
    QTRY_COMPARE(db.statements.size(), 2);
    QTRY_VERIFY(!FrmSearch::shared().isVisible());
    QCOMPARE(d->txtDept(0)->text(), QString("MX"));
    QCOMPARE(d->txtDept(1)->text(), QString("MISCELLANEOUS INCOME"));
}

// Clicking OK takes focus out of the code box, so the lookup runs first. The snapshot inside the
// hook shows only the search statement existed at that moment.
void SearchDialogTest::departmentOkAfterLookup() {
    RecordingStatements db;
    RecordingReports reports;
    db.answer("Reports..sp_Rep_SearchMiscellaneousRevenue",
              rowSet({"Description", "Code"}, {{"MEDICAL CERTIFICATES", "MC"}}));
    auto* d = ReportDialog::open<FrmReportMonthMiscellaneous>(QString("M"));
    QVERIFY(QTest::qWaitForWindowActive(d));
    // The pointer becomes null once the dialog deletes itself after running the report.
    QPointer<FrmReportMonthMiscellaneous> alive(d);
    d->txtDept(0)->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), d->txtDept(0));
    d->txtDept(0)->setText("M");
    QStringList seenWhenSearching;
    whenModalAppears([&](QWidget*) {
        seenWhenSearching = db.statements;
        FrmSearch::shared().cmdSelect_Click();
    });
    QTest::mouseClick(d->cmdOptions(0), Qt::LeftButton);
    // The search came first; the report took what it chose.
    QCOMPARE(seenWhenSearching, QStringList{"Reports..sp_Rep_SearchMiscellaneousRevenue '0','M'"});
    // The recompute uses the March range, the looked-up code MC rather than the typed M, and 'Y'.
    // Report parameter 5 is the title built from the looked-up description.
    QCOMPARE(db.statements.value(1),
             QString("Reports..sp_Rep_MonthlyREcompute '03/01/2012', '03/31/2012', 'MC', 'Y'"));
    QCOMPARE(reports.opened.size(), 1);
    QCOMPARE(reports.opened[0].parameterValues.value(5).toString(),
             QString("Monthly MEDICAL CERTIFICATES Report"));
    QTRY_VERIFY(!alive);
}

// A real click has time between press and release: the search opens first,
// and the report runs once it has closed.
void SearchDialogTest::departmentSlowClickLooksUpThenRuns() {
    RecordingStatements db;
    RecordingReports reports;
    db.answer("Reports..sp_Rep_SearchMiscellaneousRevenue",
              rowSet({"Description", "Code"}, {{"MEDICAL CERTIFICATES", "MC"}}));
    auto* d = ReportDialog::open<FrmReportMonthMiscellaneous>(QString("M"));
    QVERIFY(QTest::qWaitForWindowActive(d));
    QPointer<FrmReportMonthMiscellaneous> alive(d);
    d->txtDept(0)->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), d->txtDept(0));
    QTest::keyClicks(d->txtDept(0), "M");
    // The value stays -1 unless the hook ran. Its being 0 shows no report had opened while the
    // search was up.
    int reportsWhenSearching = -1;
    whenModalAppears([&](QWidget*) {
        reportsWhenSearching = int(reports.opened.size());
        FrmSearch::shared().cmdSelect_Click();
    });
    // The press and the release are 200 ms apart.
    pressPauseRelease(d->cmdOptions(0), 200);
    QTRY_COMPARE(reports.opened.size(), 1);
    QCOMPARE(reportsWhenSearching, 0);
    QCOMPARE(
        db.statements,
        (QStringList{"Reports..sp_Rep_SearchMiscellaneousRevenue '0','M'",
                     "Reports..sp_Rep_MonthlyREcompute '03/01/2012', '03/31/2012', 'MC', 'Y'"}));
    QCOMPARE(reports.opened[0].parameterValues.value(5).toString(),
             QString("Monthly MEDICAL CERTIFICATES Report"));
    QTRY_VERIFY(!alive);
}

// The cancel button closes the dialog without a lookup, even though focus leaves a code box
// holding MI. The short wait gives any lookup queued by the focus change a chance to show up
// before both recorders are checked for nothing.
void SearchDialogTest::departmentCancelLooksNothingUp() {
    RecordingStatements db;
    RecordingReports reports;
    auto* d = ReportDialog::open<FrmReportMonthMiscellaneous>(QString("M"));
    QVERIFY(QTest::qWaitForWindowActive(d));
    QPointer<FrmReportMonthMiscellaneous> alive(d);
    d->txtDept(0)->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), d->txtDept(0));
    QTest::keyClicks(d->txtDept(0), "MI");
    QTest::mouseClick(d->cmdOptions(1), Qt::LeftButton);
    QTRY_VERIFY(!alive);
    QTest::qWait(50);
    QVERIFY(db.statements.isEmpty());
    QVERIFY(reports.calls.isEmpty());
}

void SearchDialogTest::departmentYearEnd() {
    RecordingStatements db;
    RecordingReports reports;
    // Menu item (5, 1) is expected to open the same dialog with a year-only date format.
    OpenMenuItem(5, 1);
    auto* d = ReportDialog::instance<FrmReportMonthMiscellaneous>();
    QVERIFY(d);
    QCOMPARE(d->windowTitle(), QString("Monthly Miscellaneous Report"));
    QCOMPARE(d->dtpReportDate()->displayFormat(), QString("yyyy"));
    // Both boxes are filled by setText, which sends no search, so the only statement is the
    // recompute.
    d->txtDept(0)->setText("AP");
    d->txtDept(1)->setText("APPARATUS");
    // Any date in 2011 gives the December range 12/01/2011 to 12/31/2011. Report parameter 3 is
    // the year-end title built from the description.
    d->dtpReportDate()->setDate(QDate(2011, 3, 15));
    d->cmdOptions_Click(0);
    QCOMPARE(db.statements,
             QStringList{"Reports..sp_Rep_MonthlyREcompute '12/01/2011', '12/31/2011', 'AP', 'Y'"});
    QCOMPARE(reports.opened[0].parameterValues.value(3).toString(),
             QString("Year End APPARATUS Report"));
}

// ---- miscellaneous revenue maintenance -----------------------------------

void SearchDialogTest::maintenanceListAndFilter() {
    // On opening, the list loads with an empty filter. Each keystroke in the search box queries
    // again with the full text. The apostrophe key is kept and doubled inside the literal, giving
    // MI'''. Unlike the search dialog's template, these statements have a space after the comma.
    RecordingStatements db;
    db.answer("Reports..sp_Rep_SearchMiscellaneousRevenue",
              rowSet({"Description", "Code"},
                     {{"MEDICAL CERTIFICATES", "MC"}, {"MISCELLANEOUS INCOME", "MI"}}));
    OpenMenuItem(7, 0);
    auto* d = ReportDialog::instance<FrmMiscellaneous>();
    QVERIFY(d);
    QCOMPARE(d->windowTitle(), QString("Miscellaneous Reports"));
    QCOMPARE(d->rows().rowCount(), 2);
    QTest::keyClicks(d->txtSearch(), "MI");
    QTest::keyClick(d->txtSearch(), Qt::Key_Apostrophe);
    QCOMPARE(db.statements,
             (QStringList{"Reports..sp_Rep_SearchMiscellaneousRevenue '0', ''",
                          "Reports..sp_Rep_SearchMiscellaneousRevenue '0', 'M'",
                          "Reports..sp_Rep_SearchMiscellaneousRevenue '0', 'MI'",
                          "Reports..sp_Rep_SearchMiscellaneousRevenue '0', 'MI'''"}));
    // Find runs the current query once more, making five statements.
    d->cmdFind_Click();
    QCOMPARE(db.statements.size(), 5);
}

// setText on the search box queries 'M'. Choosing a grid row copies its code and description into
// the two edit boxes.
void SearchDialogTest::maintenancePickSaveAndNew() {
    RecordingStatements db;
    db.answer("Reports..sp_Rep_SearchMiscellaneousRevenue",
              rowSet({"Description", "Code"},
                     {{"MEDICAL CERTIFICATES", "MC"}, {"MISCELLANEOUS INCOME", "MI"}}));
    auto* d = ReportDialog::open<FrmMiscellaneous>();
    d->txtSearch()->setText("M");
    d->grdRevenues()->setCurrentIndex(d->rows().index(1, 0));
    QCOMPARE(d->txtRevenue()->text(), QString("MI"));
    QCOMPARE(d->txtDescription()->text(), QString("MISCELLANEOUS INCOME"));

    d->txtDescription()->setText("O'BRIEN'S FUND");
    // Both recordings are emptied so that only what Save sends is compared.
    db.statements.clear();
    db.statementSteps.clear();
    QTest::mouseClick(d->cmdOptions(0), Qt::LeftButton);
    // Save sends the update with each apostrophe doubled and a trailing space. It then refreshes
    // the list with the current 'M' filter, empties the entry and leaves no busy cursor.
    QCOMPARE(db.statements,
             (QStringList{"Reports..sp_Rep_UpdateMiscellaneous 'MI', 'O''BRIEN''S FUND' ",
                          "Reports..sp_Rep_SearchMiscellaneousRevenue '0', 'M'"}));
    QVERIFY(d->txtRevenue()->text().isEmpty());
    QVERIFY(d->txtDescription()->text().isEmpty());
    QCOMPARE(QApplication::overrideCursor(), nullptr);

    // Add/New empties the entry, leaves the list, and waits in the code box.
    d->grdRevenues()->setCurrentIndex(d->rows().index(0, 0));
    QCOMPARE(d->txtRevenue()->text(), QString("MC"));
    db.statements.clear();
    db.statementSteps.clear();
    // Button 2 sends nothing and keeps the two listed rows.
    d->cmdOptions_Click(2);
    QVERIFY(d->txtRevenue()->text().isEmpty() && d->txtDescription()->text().isEmpty());
    QCOMPARE(d->focusWidget(), d->txtRevenue());
    QVERIFY(db.statements.isEmpty());
    QCOMPARE(d->rows().rowCount(), 2);
}

// The update procedure fails with a server message. The message is shown, the typed code stays,
// the dialog stays open and no busy cursor is left.
void SearchDialogTest::maintenanceRefusedSaveKeepsTheEntry() {
    RecordingStatements db;
    db.fail("Reports..sp_Rep_UpdateMiscellaneous",
            "The description of ZX is empty: type a description before saving");
    auto* d = ReportDialog::open<FrmMiscellaneous>();
    d->txtRevenue()->setText("ZX");
    MessageBoxSeen seen;
    answerMessageBox("OK", &seen);
    d->cmdOptions_Click(0);
    QVERIFY(seen.text.contains("type a description"));
    QCOMPARE(d->txtRevenue()->text(), QString("ZX"));
    QVERIFY(d->isVisible());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

QTEST_MAIN(SearchDialogTest)
#include "tst_searchdialog.moc"
