// The departmental, logbook, package deal and aging templates end to end on
// the test database: each case runs the procedure its caller runs, opens the
// template on the database name its caller uses with the caller's values in
// order, binds the subreports the caller binds, renders to PDF and finds the
// fixture's known figures in the text.  Set PELMAR_KEEP_REPORTS to a folder
// to keep the PDFs for a look.

#include "../engine/EngineFixture.h"
#include "SkipOrFail.h"
#include "engine/Report.h"
#include "platform/Error.h"
#include "platform/SessionContext.h"
#include "platform/sql/ConnectionSettings.h"
#include "platform/sql/RecordSet.h"
#include "platform/sql/SqlConnection.h"
#include "reporting/ReportRoutines.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace pelmar;
using namespace pelmar::engine;
using namespace pelmar::test;

namespace {

// Every case gets both kAddress and kHospital added to its expected strings at check time, and
// kAddress also goes to the templates as one of the caller values.
const QString kAddress = QStringLiteral("12 Harbour Road, Port Elin");
const QString kHospital = QStringLiteral("St. Brigid's Test Hospital");

// Keeps the order of the strings, because the procedures and templates take their values by
// position; an empty list gives an empty QVariantList.
QVariantList variants(const QStringList& values) {
    QVariantList out;
    for (const QString& v : values)
        out << v;
    return out;
}

// One subreport binding: render hands name, database and the values in order to OpenSubreport
// after the main template is open.
struct Bind {
    QString name;
    QString database;
    QStringList values;
};

// One row of rendersKnownFigures. The values go to OpenReport in the order the caller passes them,
// so a case's list must match that caller position by position.
struct Case {
    QString name;
    // An empty procedure skips the call in render, so the template reads whatever rows earlier
    // runs left in the shared database.
    QString procedure; // run first with procedureArgs, when given
    QStringList procedureArgs;
    QString templateName;
    QString database;
    QStringList values;
    QList<Bind> subreports;
    // The text is run through simplified() before the check, so each string must use single blanks
    // where the PDF has line breaks or column gaps.
    QStringList expected; // in the PDF text, blanks collapsed
    // Strings that must not appear in the flattened text; for example "1,240.00" must be absent
    // from the leap February laboratory run.
    QStringList absent;
};

const QString kMonthly = QStringLiteral("reports.sp_rep_monthlyrecompute");
const QString kAging = QStringLiteral("reports.sp_billing_repagingrecompute");
const QString kPayable = QStringLiteral("reports.sp_billing_repagingpayablerecompute");

// Built anew on each call, so a caller can change its copy freely, as companyReadsItsRun does by
// clearing the procedure. Rows run in list order and report rows stay in the database until
// cleanupTestCase, so the "flag N, after the Y run" case follows its Y case on purpose. The
// database names differ in letter case, "REPORTS" against "Reports", and render's location check
// compares them exactly.
QList<Case> cases() {
    // Start, end and address: the values for the package deal and aging templates and their
    // Classification subreports.
    const QStringList march{"03/01/2012", "03/31/2012", kAddress};
    return {
        {"monthly laboratory, leap February",
         kMonthly,
         {"02/01/2012", "02/29/2012", "LB", "N"},
         "rptMonthlyReport.rpt",
         "REPORTS",
         {"02/01/2012", "02/29/2012", "LB", "N", kAddress, "Monthly Laboratory Summary Report",
          "02/29/2012"},
         {},
         {"Monthly Laboratory Summary Report", "For the period 02/01/2012 to 02/29/2012",
          "As of 02/29/2012", "Department LB", "LB001 COMPLETE BLOOD COUNT 1 1 250.00 0.00 250.00",
          "Total Out-Patients 1 1 120.00 0.00 120.00", "Grand Total 2 2 370.00 0.00 370.00"},
         {"1,240.00"}},
        {"apparatus with its grouped codes",
         kMonthly,
         {"03/01/2012", "03/31/2012", "AP", "Y"},
         "rptMonthlyReport.rpt",
         "REPORTS",
         {"03/01/2012", "03/31/2012", "AP", "Y", kAddress, "Monthly Apparatus Report",
          "03/31/2012"},
         {},
         {"Monthly Apparatus Report", "AP - APPARATUS",
          "AP002 CARDIAC MONITOR PER DAY 1 2 1,000.00", "Grand Total 2 12 2,000.00 0.00 2,000.00"},
         {}},
        {"operating room with its surgeons",
         kMonthly,
         {"03/01/2012", "03/31/2012", "OR", "N"},
         "MonthlyORReport.rpt",
         "REPORTS",
         {"03/01/2012", "03/31/2012", "OR", "N", kAddress, "Monthly Operating Room Summary Report",
          "03/31/2012"},
         {},
         {"Monthly Operating Room Summary Report", "For the period 03/01/2012 to 03/31/2012",
          // A-0006's appendectomy was charged and cancelled: no case, no D03
          "OR001 APPENDECTOMY 1 1 20,000.00 5,000.00 25,000.00",
          "D01 DR. ALBA CRUZ 1 1 20,000.00 5,000.00 25,000.00",
          "Total Procedures 1 1 20,000.00 5,000.00 25,000.00",
          "Total Surgeons 1 1 20,000.00 5,000.00 25,000.00",
          "Department Total 1 1 20,000.00 5,000.00 25,000.00",
          "a cancelled charge and its reversal make none",
          "under the surgeon with the largest professional fee"},
         {"50,000.00", "D03"}},
        {"medical certificates",
         kMonthly,
         {"02/01/2012", "02/29/2012", "MC", "Y"},
         "rptMonthlyReport_MH.rpt",
         "REPORTS",
         {"02/01/2012", "02/29/2012", "MC", "Y", kAddress, "Monthly Medical Certificates Report",
          "02/29/2012"},
         {},
         {"Monthly Medical Certificates Report", "MC - MEDICAL CERTIFICATES", "Out-Patients",
          "MC001 MEDICAL CERTIFICATE 1 1 100.00", "Grand Total 1 1 100.00",
          "a cancelled charge and its reversal make none"},
         {}},
        {"year end laboratory",
         kMonthly,
         {"03/01/2012", "03/31/2012", "LB", "N"},
         "rptYearEndReport.rpt",
         "Reports",
         {"2012", "LB", kAddress, "Year End Laboratory Summary Report", "03/31/2012", "N",
          "03/31/2012"},
         {},
         {"Year End Laboratory Summary Report", "For the year 2012, January to 03/31/2012",
          "As of 03/31/2012", "LB001 COMPLETE BLOOD COUNT Qty 1 5 6",
          "Amt 250.00 1,250.00 1,500.00",
          "LBP01 EXECUTIVE LAB PACKAGE Qty 1 1 Amt 1,200.00 1,200.00",
          "Total quantity 0 2 8 0 0 0 0 0 0 0 0 0 10",
          "Total hospital fees 0.00 370.00 2,690.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 "
          "3,060.00"},
         {}},
        // A year before the server's runs to its December, and says so.
        {"year end laboratory of a past year",
         kMonthly,
         {"12/01/2011", "12/31/2011", "LB", "N"},
         "rptYearEndReport.rpt",
         "Reports",
         {"2011", "LB", kAddress, "Year End Laboratory Summary Report", "12/31/2011", "N",
          "December 2011"},
         {},
         {"For the year 2011, January to December 2011", "As of 12/31/2011"},
         {"03/31/2012"}},
        // Run for February, the summary stops at its as-of date: March's
        // charges wait for a later run.
        {"year end laboratory as of February",
         kMonthly,
         {"02/01/2012", "02/29/2012", "LB", "N"},
         "rptYearEndReport.rpt",
         "Reports",
         {"2012", "LB", kAddress, "Year End Laboratory Summary Report", "02/29/2012", "N",
          "02/29/2012"},
         {},
         {"For the year 2012, January to 02/29/2012", "As of 02/29/2012",
          "Total hospital fees 0.00 370.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 "
          "370.00"},
         {"1,250.00", "3,060.00"}},
        // The apparatus report counts the monitor charged in Room and Board;
        // the department's own summary of the same year does not, and the
        // two runs keep their rows apart.
        {"year end apparatus, flag Y",
         kMonthly,
         {"03/01/2012", "03/31/2012", "AP", "Y"},
         "rptYearEndReport.rpt",
         "Reports",
         {"2012", "AP", kAddress, "Year End Apparatus Report", "03/31/2012", "Y", "03/31/2012"},
         {},
         {"AP001 OXYGEN PER HOUR Qty 10 10 Amt 1,000.00 1,000.00",
          "AP002 CARDIAC MONITOR PER DAY Qty 2 2 Amt 1,000.00 1,000.00",
          "Total hospital fees 0.00 0.00 2,000.00"},
         {}},
        {"year end apparatus, flag N, after the Y run",
         kMonthly,
         {"03/01/2012", "03/31/2012", "AP", "N"},
         "rptYearEndReport.rpt",
         "Reports",
         {"2012", "AP", kAddress, "Year End Apparatus Report", "03/31/2012", "N", "03/31/2012"},
         {},
         {"AP001 OXYGEN PER HOUR Qty 10 10 Amt 1,000.00 1,000.00",
          "Total hospital fees 0.00 0.00 1,000.00"},
         {"CARDIAC MONITOR"}},
        // What the user typed, blanks and letter case included, reaches the
        // procedure and the template alike: both read the same key.
        {"monthly laboratory typed with a blank and a small flag",
         kMonthly,
         {"02/01/2012", "02/29/2012", "LB ", "n"},
         "rptMonthlyReport.rpt",
         "REPORTS",
         {"02/01/2012", "02/29/2012", "LB ", "n", kAddress, "Monthly Laboratory Summary Report",
          "02/29/2012"},
         {},
         {"LB001 COMPLETE BLOOD COUNT 1 1 250.00 0.00 250.00",
          "Grand Total 2 2 370.00 0.00 370.00"},
         {}},
        {"year end laboratory typed in small letters",
         kMonthly,
         {"03/01/2012", "03/31/2012", " lb", "N"},
         "rptYearEndReport.rpt",
         "Reports",
         {"2012", " lb", kAddress, "Year End Laboratory Summary Report", "03/31/2012", "N",
          "03/31/2012"},
         {},
         {"Total hospital fees 0.00 370.00 2,690.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 "
          "3,060.00"},
         {}},
        {"daily x-ray logbook",
         {},
         {},
         "rptDailyReports.rpt",
         "Reports",
         {"03/15/2012", "03/15/2012", "XR", kAddress, "Daily X-Ray Examination Logbook",
          "03/15/2012"},
         {},
         {"Daily X-Ray Examination Logbook", "Report date 03/15/2012",
          "08:00 A-0002 HN-0002 O'BRIEN, MARY", "14:10 V-0002",
          "CHEST X-RAY PA DR. BEN O'CONNOR 1 600.00 200.00", "Grand Total 2 1,200.00 400.00",
          "Examinations listed: 2"},
         {}},
        {"daily laboratory logbook leaves corrections out",
         {},
         {},
         "rptDailyReports.rpt",
         "Reports",
         {"03/14/2012", "03/14/2012", "LB", kAddress, "Daily Laboratory Examination Logbook",
          "03/14/2012"},
         {},
         {"Daily Laboratory Examination Logbook", "Grand Total 2 370.00 0.00",
          "Examinations listed: 2"},
         {"-240.00", "-2 "}},
        {"laboratory package deals",
         {},
         {},
         "MonthLaboratoryPackageDeal.rpt",
         "Reports",
         march,
         {},
         {"Monthly Laboratory Package Deal Report", "For the period 03/01/2012 to 03/31/2012",
          "LBP-EXEC EXECUTIVE LAB PACKAGE", "03/15/2012 DELA CRUZ, JUAN Out-Patient 1 1,200.00",
          "Grand Total 1 1,200.00"},
         {}},
        {"receivable aging, detailed",
         kAging,
         {"03/01/2012", "03/31/2012"},
         "Aging.rpt",
         "REPORTS",
         march,
         {},
         {"Aging Analysis of Accounts Receivable - Detailed",
          "As of 03/31/2012 (period 03/01/2012 to 03/31/2012)", "02 Corporate Accounts",
          "B-0010 10/15/2011 11/14/2011 138", "B-0001 SMITH, JOHN 03/15/2012 04/14/2012 32,370.00",
          "Total 02 Corporate Accounts 38,170.00 33,170.00 0.00 0.00 0.00 0.00 5,000.00",
          "Grand Total 56,740.00 43,540.00 8,200.00 0.00 0.00 0.00 5,000.00", "Bills aged: 6"},
         {"G-001", "-500.00"}},
        {"receivable aging at net, credit balances included",
         kAging,
         {"03/01/2012", "03/31/2012", "A"},
         "Aging.rpt",
         "REPORTS",
         march,
         {},
         {"All accounts, at net", "04 Government Agencies",
          "B-0011 01/10/2012 02/09/2012 51 -500.00 0.00 0.00 -500.00",
          "Grand Total 56,240.00 43,540.00 8,200.00 -500.00 0.00 0.00 5,000.00", "Bills aged: 7"},
         {}},
        {"receivable aging, summary",
         kAging,
         {"03/01/2012", "03/31/2012"},
         "AgingComputation.rpt",
         "REPORTS",
         march,
         {{"Classification", "REPORTS", march}},
         {"Aging Analysis of Accounts Receivable - Summary",
          "As of 03/31/2012 (period 03/01/2012 to 03/31/2012)",
          // settled bills in the movement; G-001, in credit, is not a receivable
          "Grand Total 5,000.00 76,090.00 -20,000.00 -4,350.00 56,740.00 43,540.00 8,200.00 0.00 "
          "0.00 0.00 5,000.00",
          "and accounts settled in the period; bills settled in the period are included at a "
          "zero balance",
          "Summary by Classification", "02 Corporate Accounts 2 38,170.00",
          "Total receivables 5 56,740.00 43,540.00 8,200.00 0.00 0.00 0.00 5,000.00 100.0%",
          "Company Accounts: Credit Position",
          "C-001 ACME MINING CORPORATION 30 100,000.00 12.00 37,370.00 32,370.00 5,000.00 13.4% "
          "226.85",
          "Total company accounts 48,540.00 43,540.00 5,000.00 226.85"},
         {}},
        {"payable aging, detailed",
         kPayable,
         {"03/01/2012", "03/31/2012"},
         "PayableDetail.rpt",
         "REPORTS",
         march,
         {},
         {"Aging Analysis of Accounts Payable - Detailed",
          "As of 03/31/2012 (period 03/01/2012 to 03/31/2012)",
          "S-002 O'HARA LAUNDRY SERVICES (terms 15 days)", "INV-1001 01/05/2012 02/04/2012 56",
          "Grand Total 9,200.00 2,500.00 -3,000.00 8,700.00 2,500.00 0.00 5,000.00 0.00 0.00 "
          "1,200.00",
          "Invoices aged: 3"},
         {}},
        {"payable aging, summary",
         kPayable,
         {"03/01/2012", "03/31/2012"},
         "PayableComputation.rpt",
         "REPORTS",
         march,
         {{"Classification", "REPORTS", march}},
         {"Aging Analysis of Accounts Payable - Summary",
          "Grand Total 9,200.00 2,500.00 -3,000.00 8,700.00 2,500.00 0.00 5,000.00 0.00 0.00 "
          "1,200.00",
          "05 Suppliers 2 8,700.00",
          "Total payables 2 8,700.00 2,500.00 0.00 5,000.00 0.00 0.00 1,200.00 100.0%",
          "Suppliers: Past-Due Position",
          "S-001 MEDSUPPLY INC 30 7,500.00 2,500.00 5,000.00 66.7% 86.2%",
          "Total suppliers 8,700.00 2,500.00 6,200.00 100.0%"},
         {}},
    };
}

// Searches by name and returns the first match. A name not in the list stops the whole process
// through qFatal instead of failing one test.
Case caseNamed(const QString& name) {
    for (const Case& c : cases())
        if (c.name == name)
            return c;
    qFatal("no case named %s", qPrintable(name));
}

} // namespace

// The test functions share one member connection and one start time. cleanupTestCase uses the
// start time to delete the report rows these runs computed.
class MonthlyTemplatesTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Opened in initTestCase and used to run the procedures. It is reset before cleanup opens its
    // admin connection.
    std::unique_ptr<SqlConnection> conn_;
    // The server's clock as text, read before any run. It stays null if initTestCase stops
    // earlier, and cleanup then deletes nothing.
    QVariant startedAt_;

    // mkpath also succeeds when the folder already exists, so a kept folder is reused. When the
    // variable is unset, the PDFs go to the temporary folder and are removed with it.
    QString outputFolder() const {
        const QString keep = qEnvironmentVariable("PELMAR_KEEP_REPORTS");
        if (!keep.isEmpty() && QDir().mkpath(keep))
            return keep;
        return dir_.path();
    }

    // Runs the optional procedure, opens the template and its subreports, checks where each table
    // lives, exports a PDF and returns its text. On a wrong location it returns a marker string
    // instead, so every expected-string check then fails and shows the location.
    QString render(const Case& c) {
        if (!c.procedure.isEmpty()) {
            // One "?" per argument; four arguments give "SELECT reports.sp_rep_monthlyrecompute(?,
            // ?, ?, ?)" with the values bound in order.
            QStringList marks;
            for (int i = 0; i < c.procedureArgs.size(); ++i)
                marks << "?";
            conn_->query(QStringLiteral("SELECT %1(%2)").arg(c.procedure, marks.join(", ")),
                         variants(c.procedureArgs));
        }
        // The template path is joined with a backslash under the reports folder set in
        // initTestCase.
        OpenReport(session().ReportsFolder + "\\" + c.templateName, c.database, variants(c.values));
        for (const Bind& b : c.subreports)
            OpenSubreport(b.name, b.database, variants(b.values));
        // The report is read from the session after OpenReport and the subreport binds.
        auto report = session().CurrentReport;
        // Each table's location must begin with the case's database name and a dot. The comparison
        // is case-sensitive, so "Reports.x" fails a case that names "REPORTS".
        for (DatabaseTable* t : report->GetDatabaseTables())
            if (!t->GetLocation().startsWith(c.database + "."))
                return QStringLiteral("<table at %1, not on %2>").arg(t->GetLocation(), c.database);
        // The PDF is named after the template: Aging.rpt gives Aging.pdf. Cases that share a
        // template write the same file, so a kept folder holds the last one rendered.
        const QString pdf =
            QDir(outputFolder()).filePath(QString(c.templateName).replace(".rpt", ".pdf"));
        report->exportTo(pdf, FormatPdf);
        return pdfText(pdf);
    }

private slots:
    void initTestCase() {
        requireTestDatabase();
        // The C locale makes the test's own number and date formatting independent of the machine
        // it runs on.
        QLocale::setDefault(QLocale::c());
        useTestLogOn();
        const TestDatabase m = TestDatabase::member();
        conn_ = std::make_unique<SqlConnection>(
            ConnectionSettings{m.host, m.port, m.database, m.user, m.password});
        conn_->open();
        // clock_timestamp() reads the actual time rather than the transaction's start. It is taken
        // as text and cast back with ::timestamptz in cleanup.
        RecordSet now = conn_->query("SELECT clock_timestamp()::text AS t");
        startedAt_ = now.field("t");
        session().CompanyName = kHospital;
        session().ReportsFolder = qEnvironmentVariable("PELMAR_SOURCE_DIR") + "\\REPORTS";
    }

    // The report rows these runs left would be another test's surprise: the
    // tests share one database.
    void cleanupTestCase() {
        // Releases the open report and the member connection before the admin connection deletes
        // rows.
        session().CurrentReport.reset();
        conn_.reset();
        if (startedAt_.isNull())
            return;
        const TestDatabase a = TestDatabase::admin();
        SqlConnection admin(ConnectionSettings{a.host, a.port, a.database, a.user, a.password});
        admin.open();
        // In each of the five report tables, only rows computed at or after the start are deleted;
        // older rows from other tests stay.
        for (const char* table : {"tbrepmonthly", "tbrepmonthlydoctors", "tbrepyearend",
                                  "tbrepaging", "tbreppayableaging"})
            admin.query(QStringLiteral("DELETE FROM reports.%1 WHERE computed_at >= ?::timestamptz")
                            .arg(table),
                        {startedAt_});
    }

    // One data row per case, named after the case and carrying only its index; the test function
    // rebuilds the list and picks that entry.
    void rendersKnownFigures_data() {
        QTest::addColumn<int>("index");
        const auto all = cases();
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(qPrintable(all[i].name)) << i;
    }

    void rendersKnownFigures() {
        QFETCH(int, index);
        const Case c = cases().at(index);
        const QString text = render(c);
        // simplified() turns every run of whitespace, line breaks included, into one blank, so
        // strings spanning columns and lines can match.
        const QString flat = text.simplified();
        QStringList wanted = c.expected;
        wanted << kHospital << kAddress;
        for (const QString& s : wanted)
            QVERIFY2(flat.contains(s), qPrintable("missing \"" + s + "\" in:\n" + text));
        // Every page is numbered, and the count is the number of pages.
        QStringList numbers;
        // Each "Page n of m" footer becomes "n/m". Three pages must give exactly "1/3, 2/3, 3/3".
        // No footer, a repeated footer, or a wrong total fails the check.
        auto it = QRegularExpression("Page (\\d+) of (\\d+)").globalMatch(flat);
        while (it.hasNext()) {
            const auto m = it.next();
            numbers << m.captured(1) + "/" + m.captured(2);
        }
        QStringList pages;
        for (int i = 1; i <= numbers.size(); ++i)
            pages << QString("%1/%2").arg(i).arg(numbers.size());
        QVERIFY2(!numbers.isEmpty() && numbers == pages, qPrintable(numbers.join(", ")));
        // Absent strings are checked against the same flattened text, after all expected strings
        // have passed.
        for (const QString& s : c.absent)
            QVERIFY2(!flat.contains(s), qPrintable("unexpected \"" + s + "\" in:\n" + text));
    }

    // The spreadsheet of the year-end summary carries the month columns as
    // numbers, so it can be summed again in the spreadsheet.
    void yearEndSpreadsheet() {
        // Rendering runs the case's procedure again, then the same open report is exported a
        // second time, as a spreadsheet into the temporary folder.
        const Case c = caseNamed("year end laboratory");
        render(c);
        const QString xls = dir_.filePath("yearend.xls");
        session().CurrentReport->exportTo(xls, FormatExcel);
        // Cells come back marked "T:" for text and "N:" for a number. "|T:Qty||N:1.0|N:5.0|" is an
        // empty January, 1 in February and 5 in March, the same as the PDF's "Qty 1 5 6" with its
        // total.
        const QStringList rows = xlsRows(xls);
        const QString all = rows.join('\n');
        QVERIFY2(all.contains("|T:Code|T:Description|"), qPrintable(all));
        QVERIFY2(all.contains("|T:Jan|T:Feb|T:Mar|"), qPrintable(all));
        QVERIFY2(all.contains("|T:LB001|T:COMPLETE BLOOD COUNT|T:Qty||N:1.0|N:5.0|"),
                 qPrintable(all));
        // The package has nothing in January or February, so two empty cells come before March's
        // 1.0.
        QVERIFY2(all.contains("|T:LBP01|T:EXECUTIVE LAB PACKAGE|T:Qty|||N:1.0|"), qPrintable(all));
    }

    // "Company" is bound by the End of Month batch only.  Bound, it reads the
    // run of its dates; unbound, the user's latest run, which is the one the
    // dialog has just computed for its main report.
    void companyReadsItsRun() {
        const QString company = "Company Accounts: Credit Position";
        // Recomputes receivable aging for the given dates on the member connection.
        auto run = [&](const QString& start, const QString& end) {
            conn_->query("SELECT reports.sp_billing_repagingrecompute(?, ?)", {start, end});
        };
        // Reuses the summary case without its procedure, so the runs made just before stand. It
        // returns only the text from the company heading onward.
        auto companyPart = [&](const QList<Bind>& binds) {
            Case c = caseNamed("receivable aging, summary");
            c.procedure.clear();
            c.subreports = binds;
            const QString flat = render(c).simplified();
            return flat.mid(flat.indexOf(company));
        };
        const QStringList march{"03/01/2012", "03/31/2012", kAddress};
        const QStringList february{"02/01/2012", "02/29/2012", kAddress};
        // February runs first and March second, so March is the latest run; unbound, the company
        // part shows March's 37,370.00.
        run("02/01/2012", "02/29/2012");
        run("03/01/2012", "03/31/2012");
        QString part = companyPart({{"Classification", "REPORTS", march}});
        QVERIFY2(part.contains("C-001 ACME MINING CORPORATION 30 100,000.00 12.00 37,370.00"),
                 qPrintable(part));

        // Bound to February's dates, the company part reads February's run: a 5,000.00 balance and
        // none of March's 37,370.00.
        part =
            companyPart({{"Company", "REPORTS", february}, {"Classification", "REPORTS", march}});
        QVERIFY2(
            part.contains(
                "C-001 ACME MINING CORPORATION 30 100,000.00 12.00 5,000.00 0.00 5,000.00 100.0%"),
            qPrintable(part));
        QVERIFY2(!part.contains("37,370.00"), qPrintable(part));
    }

    // A template that the caller cannot fill is refused with a message that
    // names it, not shown empty.
    void wrongValueIsNamed() {
        // An address goes where the start date belongs. The refusal may come from opening or from
        // exporting; either way the Error's description must name StartDate, and no error at all
        // fails the test.
        try {
            OpenReport(session().ReportsFolder + "\\Aging.rpt", "REPORTS",
                       {kAddress, "03/31/2012"});
            session().CurrentReport->exportTo(dir_.filePath("wrong.pdf"), FormatPdf);
            QFAIL("an address given for the start date was accepted");
        } catch (const Error& e) {
            QVERIFY2(e.description().contains("StartDate"), qPrintable(e.description()));
        }
    }
};

// Creates the application and runs each private slot in order, the data-driven test once per case.
QTEST_MAIN(MonthlyTemplatesTest)
#include "tst_e2e_monthly_templates.moc"
