// Every statement shape the dialogs build, run through the statement layer
// as a member of the reports role against the test database: the translator
// and the procedures agree on names, argument counts and result columns.
#include "SkipOrFail.h"
#include "TestDatabase.h"
#include "platform/Error.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqlText.h"
#include "platform/sql/StatementLayer.h"

#include <QRegularExpression>
#include <QTest>
#include <functional>

using namespace pelmar;
using namespace pelmar::test;

// Each test runs as the member log-in through the runner that the process-wide ExecuteSql calls
// use; only the admin connection in cleanup writes outside that role.
class ProcedureCallsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void statementsAsBuilt_data();
    void statementsAsBuilt();
    void miscellaneousCodeWithApostrophesRoundTrips();
    void serverRefusalNamesTheProblem();
    void nulInAValueIsRefusedWithAMessage();

private:
    // Declared before runner_, so it is destroyed after it; the runner is built on this connection
    // and must not outlive it.
    std::unique_ptr<SqlConnection> connection_;
    std::unique_ptr<ConnectionStatementRunner> runner_;
};

void ProcedureCallsTest::initTestCase() {
    requireTestDatabase();
    const TestDatabase m = TestDatabase::member();
    connection_ = std::make_unique<SqlConnection>(
        ConnectionSettings{m.host, m.port, m.database, m.user, m.password});
    connection_->open();
    runner_ = std::make_unique<ConnectionStatementRunner>(*connection_);
    // From here on, ExecuteSql and ExecuteSqlForRows in every test go through this runner.
    setStatementRunner(runner_.get());
}

void ProcedureCallsTest::cleanupTestCase() {
    // Uninstalled first, so no global keeps a pointer to runner_ once the members are destroyed.
    setStatementRunner(nullptr);
    if (!TestDatabase::available())
        return;
    const TestDatabase a = TestDatabase::admin();
    SqlConnection admin({a.host, a.port, a.database, a.user, a.password});
    admin.open();
    // Removes the row the apostrophe test saves, so a later run starts without it; the code is
    // bound as a parameter, so its apostrophe needs no quoting.
    admin.query("DELETE FROM reports.tbmiscellaneousrevenue WHERE code = ?", {"ZZ'1"});
}

void ProcedureCallsTest::statementsAsBuilt_data() {
    QTest::addColumn<QString>("statement");
    // An empty list means the procedure runs only for its effects; a non-empty one requires at
    // least one row and every listed column.
    QTest::addColumn<QStringList>("columns"); // empty: no rows wanted

    const QStringList totals{"TotalPatientCharge", "TotalHospCharge", "TotalProfCharge",
                             "TotalPatientCash",   "TotalHospCash",   "TotalProfCash"};
    const QStringList search{"Name", "Code"};
    const QStringList none;
    QTest::newRow("monthly") << "Reports..sp_Rep_MonthlyREcompute '03/01/2012', '03/31/2012', "
                                "'LB', 'N'"
                             << none;
    QTest::newRow("discharges dump")
        << "Reports..sp_Rep_DumpDailySummaryOfDischarges  '03/15/2012'" << none;
    QTest::newRow("in-patient extension")
        << "Reports..sp_RepRecomputeExtensionInPatient  '03/15/2012'" << none;
    QTest::newRow("in-patient totals")
        << "Reports..sp_Rep_GetComputedInPatients '03/15/2012'" << totals;
    QTest::newRow("services dump")
        << "Reports..sp_Rep_DumpDailySummaryOfServices  '03/15/2012'" << none;
    QTest::newRow("out-patient extension")
        << "Reports..sp_RepRecomputeExtensionOutPatient  '03/15/2012'" << none;
    QTest::newRow("out-patient totals")
        << "Reports..sp_Rep_GetComputedOutPatients '03/15/2012'" << totals;
    QTest::newRow("aging, two dates")
        << "REPORTS..sp_BILLING_RepAgingRecompute '03/01/2012', '03/31/2012'" << none;
    QTest::newRow("aging, balance kind")
        << "REPORTS..sp_BILLING_RepAgingRecompute '03/01/2013', '03/31/2013', 'P'" << none;
    QTest::newRow("payable aging")
        << "REPORTS..sp_BILLING_RepAgingPayableRecompute '03/01/2012', '03/31/2012'" << none;
    // Built with no blank before the first argument, as the dialog builds it, so the translator
    // must still split the procedure name from its arguments.
    QTest::newRow("billing aging, no blank")
        << "Billing..sp_BILLING_RepAgingRecompute'01/01/2013', '01/31/2013'" << none;
    QTest::newRow("by class") << "Billing..sp_BILLING_RepAgingRecomputeClass '01/01/2013', "
                                 "'01/31/2013', ''"
                              << none;
    QTest::newRow("by class and period")
        << "Billing..sp_BILLING_RepAgingRecomputeClassPeriod'01/01/2013', '01/31/2013', '', 5"
        << none;
    QTest::newRow("by period")
        << "Billing..sp_BILLING_RepAgingRecomputePeriod'01/01/2013', '01/31/2013', 5" << none;
    // The end date carries a time of day, as the dialog sends it, so the last day of the month is
    // included.
    QTest::newRow("statistics")
        << "Patient_Data..sp_Adm_Statistics '03/01/2012','03/31/2012 23:59:59.99'" << none;
    QTest::newRow("company search") << "Reports..sp_Rep_SearchCompany ''" << search;
    QTest::newRow("class search") << "Reports..sp_Rep_SearchClass 'a'" << search;
    QTest::newRow("period search") << "Reports..sp_Rep_SearchPeriod ''" << search;
    QTest::newRow("miscellaneous search") << "Reports..sp_Rep_SearchMiscellaneousRevenue '0',''"
                                          << QStringList{"Description", "Code"};
}

void ProcedureCallsTest::statementsAsBuilt() {
    QFETCH(QString, statement);
    QFETCH(QStringList, columns);
    // Any Error becomes a failure that names the statement, so a bad row in the table points to
    // its shape.
    try {
        const RecordSet rows = ExecuteSqlForRows(statement);
        if (columns.isEmpty())
            return;
        QVERIFY2(rows.rowCount() > 0, qPrintable(statement));
        for (const QString& column : columns)
            QVERIFY2(rows.hasColumn(column),
                     qPrintable(column + " in " + rows.columns().join(',')));
    } catch (const Error& error) {
        QFAIL(qPrintable(statement + "\n" + error.description()));
    }
}

// A code and a description typed with apostrophes are saved and found as typed.
void ProcedureCallsTest::miscellaneousCodeWithApostrophesRoundTrips() {
    // The search below is typed in lower case and must still return the code as it was saved.
    ExecuteSql("Reports..sp_Rep_UpdateMiscellaneous " + quoted("ZZ'1") + ", " +
               quoted("O'BRIEN'S FEE") + " ");
    RecordSet found =
        ExecuteSqlForRows("Reports..sp_Rep_SearchMiscellaneousRevenue '0', " + quoted("zz'1"));
    QVERIFY(!found.atEnd());
    QCOMPARE(found.field("Code").toString(), QString("ZZ'1"));
    QCOMPARE(found.field("Description").toString(), QString("O'BRIEN'S FEE"));
}

void ProcedureCallsTest::serverRefusalNamesTheProblem() {
    try {
        // Month 13 and day 45 do not exist, so the procedure must refuse the date.
        ExecuteSql("Reports..sp_Rep_MonthlyREcompute '13/45/2012', '03/31/2012', 'LB', 'N'");
        QFAIL("a date that does not exist was accepted");
    } catch (const Error& error) {
        // The procedure's own words, without the server's diagnostics around them.
        const QString text = error.description();
        QVERIFY2(text.contains("13/45/2012"), qPrintable(text));
        for (const char* noise : {"ERROR:", "CONTEXT", "PL/pgSQL", "LINE ", "qpsqlpstmt", "QPSQL"})
            QVERIFY2(!text.contains(noise), qPrintable(text));
        // Rejects any five-character code in parentheses, so a server status code does not reach
        // the user.
        QVERIFY2(!QRegularExpression("\\([0-9A-Z]{5}\\)").match(text).hasMatch(), qPrintable(text));
        // The audit log keeps what the server said.
        const TestDatabase a = TestDatabase::admin();
        SqlConnection admin({a.host, a.port, a.database, a.user, a.password});
        admin.open();
        const RecordSet logged =
            admin.query("SELECT detail FROM reports.run_log WHERE statement LIKE '%13/45/2012%' "
                        "AND detail LIKE 'failed:%' ORDER BY id DESC LIMIT 1");
        QVERIFY(!logged.atEnd());
        QVERIFY2(logged.field("detail").toString().contains("13/45/2012"),
                 qPrintable(logged.field("detail").toString()));
    }
    // The session goes on after a refused statement.
    QVERIFY(!ExecuteSqlForRows("Reports..sp_Rep_SearchClass ''").atEnd());
}

void ProcedureCallsTest::nulInAValueIsRefusedWithAMessage() {
    // The NUL sits between two characters, so it is not at either end of the value.
    const QString code = QString("A") + QChar(0) + "B";
    // Both the statement path and the run log must refuse the value before sending it, each with
    // an Error that says "NUL character".
    for (const auto& act : std::initializer_list<std::function<void()>>{
             [&] { ExecuteSql("Reports..sp_Rep_SearchClass " + quoted(code)); },
             [&] { logRun("open", {}, "x.rpt", "Reports", {code}); }}) {
        try {
            act();
            QFAIL("a NUL was sent");
        } catch (const Error& error) {
            QVERIFY2(error.description().contains("NUL character"),
                     qPrintable(error.description()));
        }
    }
    QVERIFY(!ExecuteSqlForRows("Reports..sp_Rep_SearchClass ''").atEnd());
}

// No widgets are needed here, so a core application is enough.
QTEST_GUILESS_MAIN(ProcedureCallsTest)
#include "tst_procedurecalls.moc"
