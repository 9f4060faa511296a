// The lookups and the maintenance window on the test database: what the
// search procedures return through the dialog, saving a code and reading it
// back, apostrophes in search texts, codes and descriptions, and the
// statement shapes of the aging dialogs as the database takes them.

#include "RecordingReports.h"
#include "SkipOrFail.h"
#include "TestDatabase.h"
#include "UiDriver.h"
#include "dialogs/billing/FrmAgingClass.h"
#include "dialogs/billing/FrmReportPeriod.h"
#include "dialogs/monthly/FrmMiscellaneous.h"
#include "lookup/FrmSearch.h"
#include "lookup/RecordSetModel.h"
#include "platform/SessionContext.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/StatementLayer.h"
#include "platform/user/UserSession.h"
#include "startup/Main.h"

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <memory>

using namespace pelmar;
using namespace pelmar::test;

namespace {

// The aggregate order of the fields is host, port, database, user, password.
ConnectionSettings settingsOf(const TestDatabase& db) {
    return {db.host, db.port, db.database, db.user, db.password};
}

// Every row of a search, "name|code", through the dialog as a user sees it.
QStringList searchRows(const QString& query, const QString& criteria) {
    // One shared instance is reused, so every call sets its caption, criteria and query anew and
    // nothing carries over from the last search.
    FrmSearch& search = FrmSearch::shared();
    search.setSearchCaption("Search");
    search.setCriteria(criteria);
    search.setQuery(query);
    QStringList rows;
    // The rows are read inside the modal callback, while exec is still running; reject then ends
    // exec with the rows collected.
    whenModalAppears([&](QWidget*) {
        for (int r = 0; r < search.rows().rowCount(); ++r)
            rows << search.rows().text(r, 0) + "|" + search.rows().text(r, 1);
        search.reject();
    });
    search.exec();
    return rows;
}

// Removes every code starting with ZQ through an admin connection. saveAndReadBack saves "zq1", so
// it needs a table without it; this runs before the tests and after them.
void removeTestCodes() {
    SqlConnection admin(settingsOf(TestDatabase::admin()));
    admin.open();
    admin.query("DELETE FROM reports.tbmiscellaneousrevenue WHERE code LIKE 'ZQ%'");
}

} // namespace

class LookupDatabaseTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SqlConnection> connection_;
    std::unique_ptr<ConnectionStatementRunner> runner_;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void searches_data();
    void searches();
    void saveAndReadBack();
    void refusedSaveKeepsTheEntry();
    void agingStatementsRun_data();
    void agingStatementsRun();
    void dailyIncomeNamesTheEmployee();
};

void LookupDatabaseTest::initTestCase() {
    requireTestDatabase();
    // A fixed C locale keeps date and number texts the same on every machine.
    QLocale::setDefault(QLocale::c());
    connection_ = std::make_unique<SqlConnection>(settingsOf(TestDatabase::member()));
    connection_->open();
    runner_ = std::make_unique<ConnectionStatementRunner>(*connection_);
    // Installed for the whole run and cleared in cleanupTestCase.
    setStatementRunner(runner_.get());
    // The apostrophe in the company name goes through the same statements as the apostrophes in
    // the search texts.
    session().CompanyName = "St. Brigid's Test Hospital";
    session().CompanyAddress = "12 Harbour Road";
    session().ReportsFolder = "/opt/pelmar\\REPORTS";
    session().ServerDate = QDateTime::currentDateTime();
    removeTestCodes();
}

void LookupDatabaseTest::cleanupTestCase() {
    // If initTestCase stopped before connecting, there is nothing to remove or reset.
    if (!connection_)
        return;
    removeTestCodes();
    setStatementRunner(nullptr);
}

void LookupDatabaseTest::cleanup() {
    // Deletes leftover report dialogs after each test, so the next ReportDialog::open builds a
    // fresh one.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<ReportDialog*>(w))
            delete w;
    }
}

void LookupDatabaseTest::searches_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("criteria");
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("rows"); // -1: at least one

    const QString misc = "Reports..sp_Rep_SearchMiscellaneousRevenue '0','##'";
    QTest::newRow("misc: apostrophe in the text") << misc << "O'BRIEN"
                                                  << "O'BRIEN MEMORIAL FUND|OB" << 1;
    QTest::newRow("misc: code first") << misc << "MI"
                                      << "MISCELLANEOUS INCOME|MI" << -1;
    // An empty criterion returns all five entries; saveAndReadBack relies on at least these five.
    QTest::newRow("misc: everything") << misc << ""
                                      << "APPARATUS|AP" << 5;
    QTest::newRow("company: apostrophe") << "Reports..sp_Rep_SearchCompany '##'"
                                         << "O'NEIL"
                                         << "O'NEIL TRADING|C-002" << 1;
    // SMITH exists only as a patient, so the company search must return no row.
    QTest::newRow("company: patients are no companies") << "Reports..sp_Rep_SearchCompany '##'"
                                                        << "SMITH"
                                                        << "" << 0;
    QTest::newRow("class: by code") << "Reports..sp_Rep_SearchClass '##'"
                                    << "02"
                                    << "Corporate Accounts|02" << 1;
    QTest::newRow("period: by name") << "Reports..sp_Rep_SearchPeriod '##'"
                                     << "MAR"
                                     << "MARCH 2012|6" << 1;
    // A lone apostrophe must return no rows and show no failure box.
    QTest::newRow("quote alone finds nothing and fails nothing")
        << "Reports..sp_Rep_SearchClass '##'"
        << "'"
        << "" << 0;
}

void LookupDatabaseTest::searches() {
    QFETCH(QString, query);
    QFETCH(QString, criteria);
    QFETCH(QString, first);
    QFETCH(int, rows);
    MessageBoxSeen failure;
    answerMessageBox("OK", &failure);
    const QStringList found = searchRows(query, criteria);
    // Any message box during the search fails the row and prints its text.
    QVERIFY2(!failure.shown, qPrintable(failure.text));
    if (rows >= 0)
        QCOMPARE(found.size(), rows);
    else
        QVERIFY(!found.isEmpty());
    // value(0) yields an empty string when nothing was found, so the zero-row cases compare
    // against "".
    QCOMPARE(found.value(0), first);
}

void LookupDatabaseTest::saveAndReadBack() {
    auto* d = ReportDialog::open<FrmMiscellaneous>();
    const int before = d->rows().rowCount();
    QVERIFY(before >= 5);

    d->cmdOptions_Click(2);
    d->txtRevenue()->setText("zq1");
    d->txtDescription()->setText("ST. JUDE'S FUND");
    // Option 0 saves the entry: afterwards the code field is empty and the grid has one more row.
    d->cmdOptions_Click(0);
    QVERIFY(d->txtRevenue()->text().isEmpty());
    QCOMPARE(d->rows().rowCount(), before + 1);

    // Read back through the lookup, apostrophe and all.
    QCOMPARE(searchRows("Reports..sp_Rep_SearchMiscellaneousRevenue '0','##'", "JUDE'S"),
             QStringList{"ST. JUDE'S FUND|ZQ1"});

    // Picking the row and saving a new description replaces it.
    d->txtSearch()->setText("ZQ");
    // Only one ZQ code exists, because removeTestCodes ran before the tests.
    QCOMPARE(d->rows().rowCount(), 1);
    d->grdRevenues()->setCurrentIndex(d->rows().index(0, 0));
    // Selecting the grid row loads its code into the code field.
    QCOMPARE(d->txtRevenue()->text(), QString("ZQ1"));
    d->txtDescription()->setText("O'BRIEN'S WARD FUND");
    d->cmdOptions_Click(0);
    // Still one row, so the save replaced the entry instead of adding a second one.
    QCOMPARE(d->rows().rowCount(), 1);
    QCOMPARE(d->rows().text(0, 0), QString("O'BRIEN'S WARD FUND"));
    QCOMPARE(d->rows().text(0, 1), QString("ZQ1"));
    QCOMPARE(searchRows("Reports..sp_Rep_SearchMiscellaneousRevenue '0','##'", "ZQ"),
             QStringList{"O'BRIEN'S WARD FUND|ZQ1"});
}

void LookupDatabaseTest::refusedSaveKeepsTheEntry() {
    auto* d = ReportDialog::open<FrmMiscellaneous>();
    d->txtRevenue()->setText("");
    d->txtDescription()->setText("NO CODE YET");
    MessageBoxSeen seen;
    answerMessageBox("OK", &seen);
    d->cmdOptions_Click(0);
    QVERIFY(seen.shown);
    // A save with an empty code is refused with a message, and the description typed so far stays
    // in place.
    QVERIFY2(seen.text.contains("code is empty"), qPrintable(seen.text));
    QCOMPARE(d->txtDescription()->text(), QString("NO CODE YET"));
}

// The dialogs' statement texts as the database takes them: with and without
// the blank before the first literal, an unquoted period number, and a code
// with an apostrophe that reaches the procedure intact.
void LookupDatabaseTest::agingStatementsRun_data() {
    QTest::addColumn<QString>("category");
    QTest::addColumn<bool>("detailed");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("failure"); // empty: the report is shown
    QTest::newRow("class summary, no blank") << "class" << false << "02"
                                             << ""
                                             << "";
    QTest::newRow("class detailed by period") << "class" << true << "02"
                                              << "6"
                                              << "";
    QTest::newRow("aging summary by period, no blank") << "summary" << false << ""
                                                       << "6"
                                                       << "";
    // The failure message quotes the code with its apostrophe intact, which shows the text reached
    // the procedure unaltered.
    QTest::newRow("account with an apostrophe reaches the procedure")
        << "account" << false << "O'HARA"
        << ""
        << "There is no account \"O'HARA\": choose an account from the list";
}

void LookupDatabaseTest::agingStatementsRun() {
    QFETCH(QString, category);
    QFETCH(bool, detailed);
    QFETCH(QString, code);
    QFETCH(QString, period);
    QFETCH(QString, failure);
    RecordingReports reports;
    auto* d = ReportDialog::open<FrmAgingClass>();
    d->dtStartDate()->setDate(QDate(2012, 3, 1));
    d->dtEndDate()->setDate(QDate(2012, 3, 31));
    // The "class detailed" row clicks no option and relies on the option the dialog selects by
    // default.
    if (category == "account")
        d->optAccountNum()->click();
    else if (category == "summary")
        d->optGrandSummary()->click();
    else if (!detailed)
        d->optSummary()->click();
    // Field 0 holds the code; field 3 holds the period number, set only after choosing by period.
    d->txtDept(0)->setText(code);
    if (!period.isEmpty()) {
        d->optPeriod()->click();
        d->txtDept(3)->setText(period);
    }
    MessageBoxSeen seen;
    answerMessageBox("OK", &seen);
    d->cmdview_Click();
    if (failure.isEmpty()) {
        QVERIFY2(!seen.shown, qPrintable(seen.text));
        // Exactly one report shown through RecordingReports, and no message box.
        QCOMPARE(reports.shown.size(), 1);
    } else {
        QVERIFY(seen.shown);
        QVERIFY2(seen.text.contains(failure), qPrintable(seen.text));
        QVERIFY(reports.shown.isEmpty());
    }
}

void LookupDatabaseTest::dailyIncomeNamesTheEmployee() {
    UserSession user;
    user.setPasswordDeptCode(kReportsModuleCode);
    user.signIn(settingsOf(TestDatabase::member()));
    // Points at the local user; it is reset below, before any check can return, so the session
    // never keeps the destroyed object.
    session().CurrentUser = &user;
    RecordingReports reports;
    auto* d = ReportDialog::open<FrmReportPeriod>(QString("10"));
    d->dtpPeriod(0)->setDate(QDate(2012, 3, 1));
    d->dtpPeriod(1)->setDate(QDate(2012, 3, 31));
    d->cmdOK_Click();
    session().CurrentUser = nullptr;
    QCOMPARE(reports.opened.size(), 1);
    // The fourth parameter value must be the name of the employee signed in with the member
    // account.
    QCOMPARE(reports.opened[0].parameterValues.value(3).toString(), QString("Tess Ter"));
}

QTEST_MAIN(LookupDatabaseTest)
#include "tst_lookup_database.moc"
