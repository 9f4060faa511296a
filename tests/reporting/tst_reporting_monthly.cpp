// The monthly departmental summary end to end: the recompute fills its rows,
// the product template reads them on "REPORTS" with the seven values of a
// monthly run, and the PDF and the .xls carry the hospital's totals.

#include "../engine/EngineFixture.h"
#include "SkipOrFail.h"
#include "engine/Report.h"
#include "platform/SessionContext.h"
#include "platform/sql/SqlConnection.h"
#include "reporting/ReportRoutines.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace pelmar;
using namespace pelmar::engine;
using namespace pelmar::test;

// Runs the whole monthly pipeline in one slot against the test database; dir_ holds both exported
// files and is removed together with the test object.
class MonthlyTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    void initTestCase() {
        requireTestDatabase();
        // A fixed locale makes the number formats in the PDF and the .xls match the literal
        // strings below on any machine.
        QLocale::setDefault(QLocale::c());
        useTestLogOn();
    }

    void laboratoryMarch2012() {
        const TestDatabase m = TestDatabase::member();
        SqlConnection conn({m.host, m.port, m.database, m.user, m.password});
        conn.open();
        // The stored procedure has to run before OpenReport, because the template only reads rows
        // that this call has already written for the LB department and the period.
        conn.query("SELECT reports.sp_rep_monthlyrecompute(?, ?, ?, ?)",
                   {"03/01/2012", "03/31/2012", "LB", "N"});

        session().CompanyName = "St. Brigid's Test Hospital";
        session().ReportsFolder = qEnvironmentVariable("PELMAR_SOURCE_DIR") + "\\REPORTS";
        // The seven values fill the template's parameter fields by position, so their order has to
        // match the fields' order in the template.
        OpenReport(session().ReportsFolder + "\\rptMonthlyReport.rpt", "REPORTS",
                   {"03/01/2012", "03/31/2012", "LB", "N", "12 Harbour Road, Port Elin",
                    "Monthly Laboratory Summary Report", "03/31/2012"});
        auto report = session().CurrentReport;
        QCOMPARE(report->GetDatabaseTables()[0]->GetLocation(),
                 QString("REPORTS.dbo.tbRepMonthly"));

        const QString pdf = dir_.filePath("monthly.pdf");
        report->exportTo(pdf, FormatPdf);
        const QString text = pdfText(pdf);
        for (const char* s :
             {"St. Brigid's Test Hospital", "Monthly Laboratory Summary Report",
              "For the period 03/01/2012 to 03/31/2012", "As of 03/31/2012", "Page 1 of 1"})
            QVERIFY2(text.contains(s), qPrintable(QString(s) + "\n" + text));
        // simplified() joins line breaks and runs of spaces into single spaces, so a whole totals
        // row can be matched as one space-separated string.
        const QString flat = text.simplified();
        QVERIFY2(flat.contains("Total In-Patients 6 6 1,240.00 0.00 1,240.00"), qPrintable(flat));
        QVERIFY2(flat.contains("Total Out-Patients 2 2 1,450.00 0.00 1,450.00"), qPrintable(flat));
        // The grand total is the sum of the two rows above it: 6 + 2 = 8 and 1,240.00 + 1,450.00 =
        // 2,690.00.
        QVERIFY2(flat.contains("Grand Total 8 8 2,690.00 0.00 2,690.00"), qPrintable(flat));

        const QString xls = dir_.filePath("monthly.xls");
        report->exportTo(xls, FormatExcel);
        const QString rows = xlsRows(xls).join('\n');
        // Cells from xlsRows are separated by "|" and prefixed T: for text and N: for numbers, so
        // the same totals show up here as raw numbers without thousands separators.
        QVERIFY2(rows.contains("|T:Grand Total||N:8.0|N:8.0|N:2690.0|N:0.0|N:2690.0"),
                 qPrintable(rows));
        QVERIFY2(rows.contains("|T:LBP01|"), qPrintable(rows));
    }
};

QTEST_MAIN(MonthlyTest)
#include "tst_reporting_monthly.moc"
