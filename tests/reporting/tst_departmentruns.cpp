/*
 * These tests run the department report routines against recording statement and report layers.
 * Each run is checked for the recompute statement it sends, the template taken from the reports
 * folder, the parameter list, and the viewer caption and flags. The monthly run sends
 * sp_Rep_MonthlyREcompute and opens and shows its report between opening and closing a progress
 * window. The daily run sends no statement and prints directly. init sets only the folder and the
 * company address, which appear in every template path and parameter list.
 */
#include "RecordingReports.h"
#include "RecordingStatements.h"
#include "platform/Error.h"
#include "platform/SessionContext.h"
#include "reporting/DepartmentRuns.h"

#include <QApplication>
#include <QTest>

using namespace pelmar;
using namespace pelmar::test;

class DepartmentRunsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void monthlyRun();
    void monthlyTemplateFollowsTheCodeExactly_data();
    void monthlyTemplateFollowsTheCodeExactly();
    void yearEndRun();
    void dailyRunPrintsDirectly();
    void failureClosesTheProgressWindowAndReachesTheCaller();
    void apostropheInATypedCodeStaysInsideItsLiteral();
};

void DepartmentRunsTest::init() {
    session().ReportsFolder = "/opt/pelmar\\REPORTS";
    session().CompanyAddress = "12 Harbour Road";
}

// The parameters are the start date, end date, code, the last argument, the address, the title and
// the end date again. The caption shortens the start date to Jan,2013, and the database name here
// is REPORTS.
void DepartmentRunsTest::monthlyRun() {
    RecordingStatements db;
    RecordingReports reports;
    RunMonthlyDepartmentReport("01/01/2013", "01/31/2013", "LB",
                               "Monthly Laboratory Summary Report", false, "N");
    QCOMPARE(db.statements, QStringList{"Reports..sp_Rep_MonthlyREcompute '01/01/2013', "
                                        "'01/31/2013', 'LB', 'N'"});
    QCOMPARE(reports.calls, (QStringList{"OpenProgressWindow", "OpenReport", "ShowReport",
                                         "CloseProgressWindow"}));
    QCOMPARE(reports.opened[0].templatePath, QString("/opt/pelmar\\REPORTS\\rptMonthlyReport.rpt"));
    QCOMPARE(reports.opened[0].databaseName, QString("REPORTS"));
    QCOMPARE(reports.opened[0].parameterValues,
             (QVariantList{"01/01/2013", "01/31/2013", "LB", "N", "12 Harbour Road",
                           "Monthly Laboratory Summary Report", "01/31/2013"}));
    QCOMPARE(reports.shown[0].caption, QString("Monthly Laboratory Summary Report: Jan,2013"));
    QVERIFY(!reports.shown[0].showGroupTree);
    QVERIFY(!reports.shown[0].directPrint);
    QVERIFY(!reports.shown[0].modal);
}

// The template is chosen by exact, case-sensitive code. OR gets MonthlyORReport, while MC, MH and
// MI share the _MH template. Any other code, including lowercase mh or or, falls back to
// rptMonthlyReport.
void DepartmentRunsTest::monthlyTemplateFollowsTheCodeExactly_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("templateName");
    QTest::newRow("OR") << "OR"
                        << "\\MonthlyORReport.rpt";
    QTest::newRow("MC") << "MC"
                        << "\\rptMonthlyReport_MH.rpt";
    QTest::newRow("MH") << "MH"
                        << "\\rptMonthlyReport_MH.rpt";
    QTest::newRow("MI") << "MI"
                        << "\\rptMonthlyReport_MH.rpt";
    QTest::newRow("mh lower case") << "mh"
                                   << "\\rptMonthlyReport.rpt";
    QTest::newRow("or lower case") << "or"
                                   << "\\rptMonthlyReport.rpt";
    QTest::newRow("DR") << "DR"
                        << "\\rptMonthlyReport.rpt";
}

void DepartmentRunsTest::monthlyTemplateFollowsTheCodeExactly() {
    QFETCH(QString, code);
    QFETCH(QString, templateName);
    RecordingStatements db;
    RecordingReports reports;
    RunMonthlyDepartmentReport("03/01/2012", "03/31/2012", code, "T", false, "N");
    QCOMPARE(reports.opened[0].templatePath, "/opt/pelmar\\REPORTS" + templateName);
}

// The year-end parameters take another order: the year, code, address, title, end date, flag, and
// the label December 2012. The database name is Reports, and the caption still shows the start
// date as Jan,2012.
void DepartmentRunsTest::yearEndRun() {
    RecordingStatements db;
    RecordingReports reports;
    RunYearEndDepartmentReport("01/01/2012", "12/31/2012", "XR", "Year End X-Ray Summary Report",
                               false, "N");
    QCOMPARE(db.statements, QStringList{"Reports..sp_Rep_MonthlyREcompute '01/01/2012', "
                                        "'12/31/2012', 'XR', 'N'"});
    QCOMPARE(reports.opened[0].templatePath, QString("/opt/pelmar\\REPORTS\\rptYearEndReport.rpt"));
    QCOMPARE(reports.opened[0].databaseName, QString("Reports"));
    QCOMPARE(reports.opened[0].parameterValues,
             (QVariantList{"2012", "XR", "12 Harbour Road", "Year End X-Ray Summary Report",
                           "12/31/2012", "N", "December 2012"}));
    QCOMPARE(reports.shown[0].caption, QString("Year End X-Ray Summary Report: Jan,2012"));
}

// The daily run sends no statement and opens no progress window. It prints directly, its caption
// shows the full start date, and it leaves no busy cursor.
void DepartmentRunsTest::dailyRunPrintsDirectly() {
    RecordingStatements db;
    RecordingReports reports;
    RunDailyDepartmentReport("03/15/2012", "03/15/2012", "XR", "Daily X-Ray Examination Logbook",
                             true);
    QVERIFY(db.statements.isEmpty());
    QCOMPARE(reports.calls, (QStringList{"OpenReport", "ShowReport"}));
    QCOMPARE(reports.opened[0].templatePath, QString("/opt/pelmar\\REPORTS\\rptDailyReports.rpt"));
    QCOMPARE(reports.opened[0].parameterValues,
             (QVariantList{"03/15/2012", "03/15/2012", "XR", "12 Harbour Road",
                           "Daily X-Ray Examination Logbook", "03/15/2012"}));
    QCOMPARE(reports.shown[0].caption, QString("Daily X-Ray Examination Logbook: 03/15/2012"));
    QVERIFY(reports.shown[0].directPrint);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// The recompute is sent before OpenReport fails, so one statement is recorded. The Error reaches
// the caller with the progress window already closed, and the failing daily run leaves no busy
// cursor.
void DepartmentRunsTest::failureClosesTheProgressWindowAndReachesTheCaller() {
    RecordingStatements db;
    RecordingReports reports;
    reports.failNext("OpenReport", "The template /x/rptMonthlyReport.rpt does not exist.");
    QVERIFY_THROWS_EXCEPTION(
        Error, RunMonthlyDepartmentReport("03/01/2012", "03/31/2012", "LB", "T", false, "N"));
    QVERIFY(!reports.progressWindowOpen);
    QCOMPARE(db.statements.size(), 1);

    reports.failNext("OpenReport", "missing");
    QVERIFY_THROWS_EXCEPTION(
        Error, RunDailyDepartmentReport("03/15/2012", "03/15/2012", "LB", "T", false));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// The code's apostrophe is doubled only in the SQL text. The report receives it unchanged as
// parameter 2.
void DepartmentRunsTest::apostropheInATypedCodeStaysInsideItsLiteral() {
    RecordingStatements db;
    RecordingReports reports;
    RunMonthlyDepartmentReport("03/01/2012", "03/31/2012", "O'B", "T", false, "Y");
    QCOMPARE(db.statements[0],
             QString("Reports..sp_Rep_MonthlyREcompute '03/01/2012', '03/31/2012', 'O''B', 'Y'"));
    QCOMPARE(reports.opened[0].parameterValues[2], QVariant("O'B"));
}

QTEST_MAIN(DepartmentRunsTest)
#include "tst_departmentruns.moc"
