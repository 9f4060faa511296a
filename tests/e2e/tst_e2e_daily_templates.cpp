// The daily, cash collection and audit trail templates end to end: each is
// opened from REPORTS on the database its dialog names, with the values in
// the order its callers pass them, after the procedures those callers run,
// and its PDF must carry the hospital's heading and the fixture's figures,
// totals that agree with their rows included.  One export preset is
// followed to the .xls it writes and read back.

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
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace pelmar;
using namespace pelmar::engine;
using namespace pelmar::test;

namespace {

// Passed to the templates as the address value. Whenever more than one value is passed, each PDF's
// heading is checked for it, so it must match the printed text character for character.
const QString kAddress = QStringLiteral("12 Harbour Road, Port Elin");
// Set as the session's company name in initTestCase. Every rendered PDF must contain it, and the
// exported sheet must start with it.
const QString kHospital = QStringLiteral("St. Brigid's Test Hospital");

// The nine values of a daily summary: the date twice, the address, then
// the six totals of the totals procedure, cash before charge in each pair.
QVariantList summaryValues(SqlConnection& conn, const QString& totalsFunction,
                           const QString& date) {
    // The function name is spliced into the SQL text while the date is bound as a parameter. The
    // function is expected to return one row, which moveFirst selects.
    RecordSet rs =
        conn.query(QStringLiteral("SELECT * FROM reports.%1(?)").arg(totalsFunction), {date});
    rs.moveFirst();
    // A NULL total becomes 0.0 rather than an empty QVariant, so a day with nothing to total still
    // gives the template numeric values. Other fields are converted to double.
    auto total = [&](const char* name) {
        return rs.isNull(name) ? QVariant(0.0) : QVariant(rs.field(name).toDouble());
    };
    // The patient counts follow the same rule as the totals but stay integers, so a NULL count is
    // passed as 0.
    auto count = [&](const char* name) {
        return rs.isNull(name) ? QVariant(0) : QVariant(rs.field(name).toInt());
    };
    // Both date slots carry the same date, so the template's period is a single day.
    return {date,
            date,
            kAddress,
            count("TotalPatientCash"),
            count("TotalPatientCharge"),
            total("TotalHospCash"),
            total("TotalHospCharge"),
            total("TotalProfCash"),
            total("TotalProfCharge")};
}

} // namespace

// Renders report templates from the REPORTS folder against the test database and checks the text
// of the exported PDFs. One data-driven test covers the templates, one cross-checks ledger
// balances, and one follows an export preset to its spreadsheet. Every test reads the session
// settings made in initTestCase, so that must run first.
class DailyTemplatesTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Direct connection to the member test database, used only to run the preparation procedures
    // and the totals query before a report opens. The templates themselves are opened by
    // OpenReport with a database name, not with this connection.
    std::unique_ptr<SqlConnection> conn_;

    // The temporary directory is removed with the test object by QTemporaryDir, so the PDFs vanish
    // after the run unless the variable names another folder.
    QString outputFolder() const {
        // Set to keep the PDFs for a look.
        const QString keep = qEnvironmentVariable("PELMAR_KEEP_PDF");
        return keep.isEmpty() ? dir_.path() : keep;
    }

    // Opens the template with its values and opens each named subreport with the bind values. It
    // then checks that every table was relocated to the given database, exports a PDF named after
    // the current data row and returns its text. If a table was left elsewhere it returns a
    // message instead; that message lacks the heading, so the caller's first check fails and
    // prints it.
    QString render(const QString& templateName, const QString& database, const QVariantList& values,
                   const QStringList& subreports, const QVariantList& bind) {
        // templateName starts with a backslash, so it is appended to the folder as a Windows-style
        // path.
        OpenReport(session().ReportsFolder + templateName, database, values);
        // Every subreport gets the same bind list. With an empty list no subreport is opened here;
        // the audit trail rows show that the subreports then read the main report's database and
        // values.
        for (const QString& s : subreports)
            OpenSubreport(s, database, bind);
        auto report = session().CurrentReport;
        // A location is expected as the database name, a dot, then the table. For BILLING, a table
        // at BILLING.x passes the prefix check and one at Reports.x fails it.
        for (DatabaseTable* t : report->GetDatabaseTables())
            if (!t->GetLocation().startsWith(database + '.'))
                return "table not relocated: " + t->GetLocation();
        // Each run of other characters in the data tag becomes one underscore. The tag "income
        // report, company accounts, March" gives income_report_company_accounts_March.pdf, so each
        // row writes its own file.
        QString file =
            QString(QTest::currentDataTag()).replace(QRegularExpression("[^A-Za-z0-9]+"), "_");
        const QString pdf = QDir(outputFolder()).filePath(file + ".pdf");
        report->exportTo(pdf, FormatPdf);
        // simplified() turns every run of whitespace, line breaks included, into one space, so
        // expected strings can be written with single spaces whatever spacing the PDF text holds.
        return pdfText(pdf).simplified();
    }

private slots:
    // Skips or fails before anything else when no test database is available. It then prepares the
    // state all three tests share: the locale, the log-on, the direct connection, the company name
    // and the reports folder.
    void initTestCase() {
        requireTestDatabase();
        // Pins the default locale so anything that formats by the default locale gives the same
        // text on every machine.
        QLocale::setDefault(QLocale::c());
        useTestLogOn();
        const TestDatabase m = TestDatabase::member();
        conn_ = std::make_unique<SqlConnection>(
            ConnectionSettings{m.host, m.port, m.database, m.user, m.password});
        conn_->open();
        session().CompanyName = kHospital;
        // The folder comes from PELMAR_SOURCE_DIR joined with a backslash, matching the backslash
        // each template name starts with.
        session().ReportsFolder = qEnvironmentVariable("PELMAR_SOURCE_DIR") + "\\REPORTS";
    }

    // Drops the direct connection once every test has run.
    void cleanupTestCase() { conn_.reset(); }

    // Each row names a template and the database it opens on, the procedures and totals function
    // to run first, and the values and subreport bindings. It also lists the strings the PDF must
    // and must not contain. A row with a totals function has its values replaced by the nine from
    // summaryValues.
    void rendersFixtureFigures_data() {
        QTest::addColumn<QString>("templateName");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QStringList>("procedures"); // run first, with the first value
        QTest::addColumn<QString>("totals");         // totals procedure giving the nine values
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QStringList>("subreports"); // bound with the values named in "bind"
        QTest::addColumn<QVariantList>("bind");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("absent");

        // Shorthands for rows that run no procedures, open no subreports or bind nothing.
        const QStringList none;
        const QVariantList noValues;

        // The two companies add up to the grand total: 5 + 4 patients, 27,370.00 + 12,370.00
        // hospital and 5,000.00 + 3,000.00 professional. The absent names must not show up in this
        // listing.
        QTest::newRow("income report, company accounts, March")
            << "\\DailyIncomeReport.rpt"
            << "Reports" << none << QString()
            << QVariantList{"03/01/2012", "03/31/2012", kAddress, "Tess Ter"} << none << noValues
            << QStringList{"Daily Summary of Discharges - Company Accounts",
                           "For the period 03/01/2012 to 03/31/2012",
                           "A-0001 SMITH, JOHN 03/10/2012 08:00 03/15/2012 10:00 5 27,370.00 "
                           "5,000.00 32,370.00",
                           "Total C-001 ACME MINING CORPORATION 5 27,370.00 5,000.00 32,370.00",
                           "Total H-001 MEDICARE HEALTH PLAN 4 12,370.00 3,000.00 15,370.00",
                           "Grand Total 9 39,740.00 8,000.00 47,740.00",
                           "Prepared by: Tess Ter"}
            << QStringList{"O'BRIEN", "REYES", "TAN, LEE"};

        // Opened with a single value, so no address is expected in the heading. The absent strings
        // belong to an admission on another day.
        QTest::newRow("admission logbook")
            << "\\DailyAdmissionLogbook.rpt"
            << "Reports" << none << QString() << QVariantList{"03/14/2012"} << none << noValues
            << QStringList{"Daily Admission Logbook", "Admissions of 03/14/2012",
                           "A-0002 09:00 HN-0002 O'BRIEN, MARY 27 F ST1 101-B DR. BEN O'CONNOR "
                           "REGULAR PNEUMONIA",
                           "Admissions of the day: 1"}
            << QStringList{"SMITH", "A-0001"};

        // Shared by both OPD logbook rows. Each department group ends with its count, and the
        // grand total of 2 is the two groups' 1 + 1.
        const QStringList opd{"Daily OPD Registration Logbook",
                              "Registrations of 03/15/2012",
                              "V-0001 09:30 HN-0003 DELA CRUZ, JUAN 21 M 8 Hill Road, BAYVIEW",
                              "Total Laboratory 1",
                              "V-0002 14:00 HN-0002 O'BRIEN, MARY 27 F",
                              "DR. BEN O'CONNOR",
                              "Total X-Ray 1",
                              "Grand Total 2"};
        // Three values, as the date entry passes them; neither V-0003 nor V-0004 may be listed.
        QTest::newRow("OPD logbook, date entry values")
            << "\\rptDailyOPDLogBook.rpt"
            << "Reports" << none << QString() << QVariantList{"03/15/2012", kAddress, "03/15/2012"}
            << none << noValues << opd << QStringList{"V-0004", "V-0003"};
        // Four values with a title in third place, as the end of day batch passes them. The same
        // text must come out, while only V-0004 is checked as absent.
        QTest::newRow("OPD logbook, end of day values")
            << "\\rptDailyOPDLogBook.rpt"
            << "Reports" << none << QString()
            << QVariantList{"03/15/2012", kAddress, "Daily OPD Registration LogBook", "03/15/2012"}
            << none << noValues << opd << QStringList{"V-0004"};

        // The write-off of 100.00 and its reversal of -100.00 net to 0.00, so the grand total is
        // the discount group's 300.00 alone. 4,050.00 is a discount that must not appear here.
        QTest::newRow("adjustments with a reversed write-off")
            << "\\DailyAdjustment.rpt"
            << "Reports" << none << QString() << QVariantList{"03/16/2012", kAddress} << none
            << noValues
            << QStringList{"Discounts and adjustments of 03/16/2012",
                           "B-0009 11:40 REYES, ANA REYES, ANA SENIOR CITIZEN 20% CLERK B 300.00 "
                           "0.00 300.00",
                           "Total Senior Citizen Discount 300.00 0.00 300.00",
                           "B-0001 09:00 SMITH, JOHN ACME MINING CORPORATION WRITE-OFF BILLING A "
                           "100.00 0.00 100.00",
                           "WRITE-OFF ENTERED IN ERROR (reversal) BILLING A -100.00 0.00 -100.00",
                           "Total Write-off 0.00 0.00 0.00",
                           "Grand Total 300.00 0.00 300.00"}
            << QStringList{"4,050.00"};

        // The first cashier's total is 10,000.00 + 2,050.00 + 100.00 - 100.00 = 12,050.00, with
        // the reversal entering as a negative receipt. Adding 1,450.00 gives the 13,500.00 grand
        // total.
        QTest::newRow("payment summary")
            << "\\PaymentSummary.rpt"
            << "Reports" << none << QString() << QVariantList{"03/15/2012", kAddress} << none
            << noValues
            << QStringList{"Receipts of 03/15/2012",
                           "Cashier: JANE DOE",
                           "RC-0002 11:00 Hospital In-Patient Billing REYES, ANA CASH 10,000.00",
                           "RC-0010 16:40 Hospital In-Patient Billing O'BRIEN, MARY CASH -100.00",
                           "Total Cashier: JANE DOE 12,050.00",
                           "Total Cashier: MARK ROE 1,450.00",
                           "Grand Total 13,500.00"}
            << QStringList{"RC-0003", "RC-0007"};

        // Opened on BILLING, not Reports. With three values both sections print, and 3 + 1
        // receipts of 12,050.00 + 1,450.00 give the grand total of 4 and 13,500.00.
        QTest::newRow("cash collection summary, both sections (date entry)")
            << "\\DailyDepartmentalCollection.rpt"
            << "BILLING" << none << QString() << QVariantList{"03/15/2012", "03/15/2012", kAddress}
            << none << noValues
            << QStringList{"Cash Collection Summary",
                           "For the period 03/15/2012 to 03/15/2012",
                           "In-Patient Billing CASH 3 12,050.00",
                           "Total Hospital 3 12,050.00",
                           "Laboratory CASH 1 1,450.00",
                           "Total Multi Diagnostic 1 1,450.00",
                           "Grand Total 4 13,500.00"}
            << none;
        // A fourth value of 0 limits the summary to the hospital section. Over the month,
        // 12,050.00 in cash and 5,000.00 by check give 17,050.00, and no multi diagnostic section
        // may appear.
        QTest::newRow("cash collection summary, hospital, March")
            << "\\DailyDepartmentalCollection.rpt"
            << "BILLING" << none << QString()
            << QVariantList{"03/01/2012", "03/31/2012", kAddress, 0} << none << noValues
            << QStringList{"In-Patient Billing CASH 3 12,050.00",
                           "In-Patient Billing CHECK 1 5,000.00", "Total Hospital 4 17,050.00",
                           "Grand Total 4 17,050.00"}
            << QStringList{"Multi Diagnostic"};
        // A fourth value of 1 limits the detailed report to the multi diagnostic section. 1,450.00
        // + 1,500.00 = 2,950.00 is at once the cashier's total, the section total and the grand
        // total, so the other cashier must not appear.
        QTest::newRow("cash collection detailed, multi diagnostic, March")
            << "\\DailyCashCollection.rpt"
            << "BILLING" << none << QString()
            << QVariantList{"03/01/2012", "03/31/2012", kAddress, 1} << none << noValues
            << QStringList{"Cash Collection Report - Detailed",
                           "Cashier: MARK ROE",
                           "RC-0004 03/15/2012 10:00 Laboratory DELA CRUZ, JUAN CASH 1,450.00",
                           "RC-0007 03/16/2012 11:45 Ultrasound REYES, ANA CASH 1,500.00",
                           "Total Cashier: MARK ROE 2,950.00",
                           "Total Multi Diagnostic 2,950.00",
                           "Grand Total 2,950.00"}
            << QStringList{"JANE DOE", "RC-0006"};

        // No values are given, so both procedures run for the default day and the totals function
        // then supplies the nine values. Cash patients sum to 20,250.00 + 1,850.00 = 22,100.00,
        // and the grand total 49,470.00 is 22,100.00 + 27,370.00. The closing lines repeat the two
        // groups' totals.
        QTest::newRow("summary of discharges with department columns")
            << "\\rptDailySummaryOfDischargesColumns.rpt"
            << "Reports"
            << QStringList{"sp_rep_dumpdailysummaryofdischarges",
                           "sp_reprecomputeextensioninpatient"}
            << "sp_rep_getcomputedinpatients" << noValues << none << noValues
            << QStringList{"Discharges of 03/15/2012",
                           "A-0003 REYES, ANA REYES, ANA 1 14,000.00 250.00 0.00 0.00 6,000.00 "
                           "20,250.00 1,000.00 21,250.00",
                           "A-0002 O'BRIEN, MARY O'BRIEN, MARY 1 1,000.00 250.00 600.00 0.00 0.00 "
                           "1,850.00 200.00 2,050.00",
                           "Total Cash Patients 2 15,000.00 500.00 600.00 0.00 6,000.00 22,100.00 "
                           "1,200.00 23,300.00",
                           "A-0001 SMITH, JOHN ACME MINING CORPORATION 1 6,000.00 370.00 0.00 "
                           "20,000.00 1,000.00 27,370.00 5,000.00 32,370.00",
                           "Total Charge Accounts 1 6,000.00 370.00 0.00 20,000.00 1,000.00 "
                           "27,370.00 5,000.00 32,370.00",
                           "Grand Total 3 21,000.00 870.00 600.00 20,000.00 7,000.00 49,470.00 "
                           "6,200.00 55,670.00",
                           "Cash patients 2 22,100.00 1,200.00",
                           "Charge accounts 1 27,370.00 5,000.00"}
            << QStringList{"TAN, LEE", "DELA CRUZ"};
        // The single value only supplies the date; the nine values from the totals function
        // replace it, so the address is still expected. On a day with no discharges no group
        // heading prints, and every total shows zero.
        QTest::newRow("summary of discharges, a day without discharges")
            << "\\rptDailySummaryOfDischargesColumns.rpt"
            << "Reports"
            << QStringList{"sp_rep_dumpdailysummaryofdischarges",
                           "sp_reprecomputeextensioninpatient"}
            << "sp_rep_getcomputedinpatients" << QVariantList{"03/17/2012"} << none << noValues
            << QStringList{"Discharges of 03/17/2012",
                           "Grand Total 0 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00",
                           "Cash patients 0 0.00 0.00", "Charge accounts 0 0.00 0.00"}
            << QStringList{"SMITH", "Cash Patients"};
        // The grand total adds the two groups: 1,450.00 + 600.00 = 2,050.00 hospital, 0.00 +
        // 200.00 professional, and 2,250.00 in all.
        QTest::newRow("summary of services")
            << "\\rptDailySummaryOfServices.rpt"
            << "Reports"
            << QStringList{"sp_rep_dumpdailysummaryofservices",
                           "sp_reprecomputeextensionoutpatient"}
            << "sp_rep_getcomputedoutpatients" << noValues << none << noValues
            << QStringList{"Daily Summary of Services - OPD",
                           "Out-patient services of 03/15/2012",
                           "V-0001 09:30 DELA CRUZ, JUAN DELA CRUZ, JUAN LB 1 1,450.00 0.00 0.00 "
                           "1,450.00 0.00 1,450.00",
                           "Total Cash Patients 1 1,450.00 0.00 0.00 1,450.00 0.00 1,450.00",
                           "V-0002 14:00 O'BRIEN, MARY O'NEIL TRADING XR 1 0.00 600.00 0.00 600.00 "
                           "200.00 800.00",
                           "Grand Total 2 1,450.00 600.00 0.00 2,050.00 200.00 2,250.00",
                           "Cash patients 1 1,450.00 0.00",
                           "Charge accounts 1 600.00 200.00"}
            << QStringList{"V-0004"};
        // The end of day batch runs no preparation: the recompute fills the
        // department breakdown too, so laboratory (LB002) and the rest (the
        // certificate MC001) are in their columns.
        QTest::newRow("summary of services without the preparation step")
            << "\\rptDailySummaryOfServices.rpt"
            << "Reports" << QStringList{"sp_reprecomputeextensionoutpatient"}
            << "sp_rep_getcomputedoutpatients" << QVariantList{"02/29/2012"} << none << noValues
            << QStringList{"Out-patient services of 02/29/2012",
                           "LB 1 120.00 0.00 100.00 220.00 0.00 220.00", "Grand Total 1",
                           "Cash patients 1 220.00 0.00", "Charge accounts 0 0.00 0.00"}
            << QStringList{"V-0001"};

        // Each total's first figure adds the rows' days, 15 + 5 = 20, before the count of 2 + 1 =
        // 3. The amounts agree with the column summary: 49,470.00 + 6,200.00 = 55,670.00.
        QTest::newRow("daily discharges")
            << "\\rptDailySummaryOfDischarges.rpt"
            << "Reports" << none << QString() << QVariantList{"03/15/2012", kAddress} << none
            << noValues
            << QStringList{"Discharges of 03/15/2012",
                           "A-0003 REYES, ANA 03/01/2012 10:00 03/15/2012 07:00 14 DIED REYES, ANA "
                           "1 20,250.00 1,000.00 21,250.00",
                           "Total Cash Patients 15 2 22,100.00 1,200.00 23,300.00",
                           "Total Charge Accounts 5 1 27,370.00 5,000.00 32,370.00",
                           "Grand Total 20 3 49,470.00 6,200.00 55,670.00"}
            << QStringList{"TAN, LEE"};
        // Rows are grouped by age band, and the grand total adds the bands: 1 + 19 = 20 in the
        // first column and 1 + 2 = 3 in the last.
        QTest::newRow("discharges by demography")
            << "\\rptDailyDischarges_Demography.rpt"
            << "Reports" << none << QString() << QVariantList{"03/15/2012", kAddress} << none
            << noValues
            << QStringList{"Daily Discharges - Demography",
                           "Age 15-44",
                           "A-0002 O'BRIEN, MARY 27 F PORT ELIN SINGLE IMPROVED PNEUMONIA 1 0 1 1",
                           "Total Age 15-44 1 0 1 1",
                           "Age 60 AND OVER",
                           "A-0003 REYES, ANA 72 F BAYVIEW WIDOWED DIED CHRONIC KIDNEY DISEASE 14 "
                           "0 1 1",
                           "A-0001 SMITH, JOHN 61 M PORT ELIN MARRIED RECOVERED ACUTE APPENDICITIS "
                           "5 1 0 1",
                           "Total Age 60 AND OVER 19 1 1 2",
                           "Grand Total 20 1 2 3"}
            << QStringList{"TAN, LEE"};

        // 03/15/2012, all patients: charges 3,650.00 / 400.00, bills
        // 51,520.00 / 6,400.00, payments -13,300.00 / -200.00 (a receipt
        // cancelled by its reversal), one discount -4,050.00.  The bills are
        // made of charges: the ledger's total leaves the charges out, and
        // there is no grand total of both.
        const QStringList auditAll{
            "Transactions of 03/15/2012",
            "Total Charges 3,650.00 400.00 4,050.00",
            "Total charges entered (they reach the ledger through their bills) 3,650.00 400.00 "
            "4,050.00",
            "Total Bills 51,520.00 6,400.00 57,920.00",
            "Total Payments -13,300.00 -200.00 -13,500.00",
            "PAYMENT (reversal)",
            "Total Discounts -4,050.00 0.00 -4,050.00",
            "Net change in receivables (bills less payments, discounts and adjustments) "
            "34,170.00 6,200.00 40,370.00"};
        // Net change is bills plus payments plus discounts: 51,520.00 - 13,300.00 - 4,050.00 =
        // 34,170.00, and 57,920.00 - 13,500.00 - 4,050.00 = 40,370.00, over 5 + 5 + 1 = 11
        // entries. 44,420.00 is 40,370.00 + 4,050.00, the sum of charges and net change, so it
        // must not appear.
        QTest::newRow("audit trail with its subreports")
            << "\\DailyAuditTrail.rpt"
            << "Reports" << none << QString() << QVariantList{"03/15/2012", "A", kAddress}
            << QStringList{"Summary", "Doctors"} << QVariantList{"03/15/2012", "A"}
            << auditAll + QStringList{"Daily Audit Trail - Detail",
                                      "Summary by Kind of Transaction",
                                      "Charges 5 3,650.00 400.00 4,050.00",
                                      "Bills 5 51,520.00 6,400.00 57,920.00",
                                      "Payments 5 -13,300.00 -200.00 -13,500.00",
                                      "Discounts 1 -4,050.00 0.00 -4,050.00",
                                      "Net change in receivables 11 34,170.00 6,200.00 "
                                      "40,370.00",
                                      "Doctors' Fees",
                                      "DR. BEN O'CONNOR O'BRIEN, MARY XR001 200.00",
                                      "Total doctors' fees 400.00"}
            << QStringList{"Grand Total", "44,420.00"};
        // The End of Day batch binds no subreport: they read the main
        // report's database with its values, as the dialog binds them.
        QTest::newRow("audit trail as the end of day batch opens it")
            << "\\DailyAuditTrail.rpt"
            << "Reports" << none << QString() << QVariantList{"03/15/2012", "A", kAddress} << none
            << noValues
            << auditAll + QStringList{"Summary by Kind of Transaction",
                                      "Charges 5 3,650.00 400.00 4,050.00",
                                      "Net change in receivables 11 34,170.00 6,200.00 "
                                      "40,370.00",
                                      "Doctors' Fees",
                                      "DR. BEN O'CONNOR O'BRIEN, MARY XR001 200.00",
                                      "Total doctors' fees 400.00"}
            << QStringList{"Grand Total"};
        QTest::newRow("audit trail, in-patients")
            << "\\DailyAuditTrail.rpt"
            << "Reports" << none << QString() << QVariantList{"03/15/2012", "I", kAddress}
            << QStringList{"Doctors"} << QVariantList{"03/15/2012", "I"}
            << QStringList{"Total Charges 1,600.00 200.00 1,800.00",
                           "Total Bills 49,470.00 6,200.00 55,670.00", "Total doctors' fees 200.00"}
            << QStringList{"DELA CRUZ", "O'NEIL TRADING"};
        // The closing lines are the detailed audit trail's 4,050.00 and 40,370.00. Their sum,
        // 44,420.00, is checked as absent.
        QTest::newRow("audit summary by A/R")
            << "\\DailyAuditSummaryByAR.rpt"
            << "Reports" << none << QString() << QVariantList{"03/15/2012", "A", kAddress} << none
            << noValues
            // Each account's charges and its net change in receivables; at
            // the end the detailed audit trail's two totals, never added.
            << QStringList{"Daily Audit Trail - Summary by A/R",
                           "C-001 ACME MINING CORPORATION",
                           "Net change in receivables 1 27,370.00 5,000.00 32,370.00",
                           "C-002 O'NEIL TRADING",
                           "Charges 1 600.00 200.00 800.00",
                           "Bills 1 600.00 200.00 800.00",
                           "Net change in receivables 1 600.00 200.00 800.00",
                           "Net change in receivables 3 6,200.00 1,000.00 7,200.00",
                           "Total charges entered 5 3,650.00 400.00 4,050.00",
                           "Net change in receivables 11 34,170.00 6,200.00 40,370.00"}
            << QStringList{"Grand Total", "44,420.00"};
        // Only headings and account lines are checked here; ledgerReportsBalance checks that its
        // two grand total amounts agree.
        QTest::newRow("audit summary by G/L")
            << "\\DailyAuditSummaryByGL.rpt"
            << "Reports" << none << QString() << QVariantList{"03/15/2012", "A", kAddress} << none
            << noValues
            << QStringList{"Daily Audit Trail - Summary by G/L", "Postings of 03/15/2012",
                           "4000 Hospital Service Income", "2100 Doctors' Fees Payable",
                           "5100 Discounts Granted"}
            << none;

        // Start and end of the month, the A used by the audit rows for all patients, then the
        // address. Shared by the ledger and breakdown rows.
        const QVariantList march{"03/01/2012", "03/31/2012", "A", kAddress};
        // Entries dated outside the period must not be listed.
        QTest::newRow("A/R ledger entries in detail")
            << "\\MonthlyEntriesGL.rpt"
            << "Reports" << none << QString() << march << none << noValues
            << QStringList{"A/R General Ledger Entries - Detail",
                           "For the period 03/01/2012 to 03/31/2012",
                           "1100 Accounts Receivable - Patients and Companies",
                           "4000 Hospital Service Income"}
            << QStringList{"10/15/2011", "04/05/2012"};
        // The first amount less the second gives the third: 32,470.00 - 100.00 = 32,370.00, and
        // for the grand total 76,290.00 - 24,550.00 = 51,740.00.
        QTest::newRow("A/R ledger summary per account")
            << "\\MonthlySummaryGL.rpt"
            << "Reports" << none << QString() << march << none
            << noValues
            // Each account's lines on the control account: its net is its
            // movement, and the total is the 1100 line of the ledger summary.
            << QStringList{"A/R General Ledger Entries - Summary by A/R",
                           "C-001 ACME MINING CORPORATION 3 32,470.00 100.00 32,370.00",
                           "P-0002 O'BRIEN, MARY 4 2,150.00 2,150.00 0.00",
                           "Grand Total 19 76,290.00 24,550.00 51,740.00"}
            << none;
        // The 1100 line carries the same 19 entries and amounts as the grand total of the summary
        // per account above. Account lines sit under headings such as Asset and Income.
        QTest::newRow("A/R ledger summary per ledger account")
            << "\\MonthlySummaryARLedger.rpt"
            << "Reports" << none << QString() << march << none << noValues
            << QStringList{"A/R General Ledger Entries - Summary by G/L", "Asset", "Income",
                           "1100 Accounts Receivable - Patients and Companies 19 76,290.00 "
                           "24,550.00 51,740.00",
                           "4000 Hospital Service Income"}
            << none;
        // Only the Doctors subreport is bound, with the period and A. The fees add up to 5,000.00
        // + 900.00 + 1,300.00 = 7,200.00 over 1 + 3 + 4 = 8 entries, and the grand total 65,590.00
        // is 58,390.00 + 7,200.00.
        QTest::newRow("breakdown of departmental revenue with its doctors")
            << "\\BreakdownOfDepartmentalRevenue.rpt"
            << "Reports" << none << QString() << march << QStringList{"Doctors"}
            << QVariantList{"03/01/2012", "03/31/2012", "A"}
            << QStringList{"Breakdown of Departmental Revenue", "Laboratory",
                           "LB002 URINALYSIS In 2 240.00 0.00 240.00",
                           "Total Operating Room 1 20,000.00 5,000.00 25,000.00", "Grand Total",
                           "58,390.00 7,200.00 65,590.00", "Doctors' Fees",
                           "D01 DR. ALBA CRUZ 1 5,000.00", "D02 DR. BEN O'CONNOR 3 900.00",
                           // D03's entries include A-0006's cancelled charge and its reversal
                           "D03 DR. CARLA LIM 4 1,300.00", "Total doctors' fees 8 7,200.00",
                           // not bound, it reads the period of its main report
                           "Summary by Department", "Operating Room 20,000.00 5,000.00 25,000.00"}
            << QStringList{"DELIVERY"};
        // Binding the Summary subreport as well must give the same department figures as letting
        // it read the main report's period. Its total matches the first breakdown row's grand
        // total.
        QTest::newRow("breakdown with its summary bound")
            << "\\BreakdownOfDepartmentalRevenue.rpt"
            << "Reports" << none << QString() << march << QStringList{"Summary", "Doctors"}
            << QVariantList{"03/01/2012", "03/31/2012", "A"}
            << QStringList{"Summary by Department", "Operating Room 20,000.00 5,000.00 25,000.00",
                           "Total 58,390.00 7,200.00 65,590.00", "Total doctors' fees 8 7,200.00"}
            << none;
    }

    // Runs one row in this order: the preparation procedures for the row's date, the totals
    // function if one is named, then the render and the text checks. The procedures must come
    // first because they fill what the totals function and the template read.
    void rendersFixtureFigures() {
        QFETCH(QString, templateName);
        QFETCH(QString, database);
        QFETCH(QStringList, procedures);
        QFETCH(QString, totals);
        QFETCH(QVariantList, values);
        QFETCH(QStringList, subreports);
        QFETCH(QVariantList, bind);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, absent);

        // Rows with no values use a fixed default day. The date is read before the values may be
        // replaced, and both lists keep it first.
        const QString date = values.isEmpty() ? QStringLiteral("03/15/2012") : values[0].toString();
        // Each procedure is called with the date alone, and its result is not read.
        for (const QString& p : procedures)
            conn_->query(QStringLiteral("SELECT reports.%1(?)").arg(p), {date});
        // For these rows the row's own values are discarded; their first entry only served as the
        // date.
        if (!totals.isEmpty())
            values = summaryValues(*conn_, totals, date);

        QString text;
        // An engine Error becomes a test failure carrying its description. QFAIL returns from the
        // test function, so no check runs on empty text.
        try {
            text = render(templateName, database, values, subreports, bind);
        } catch (const Error& e) {
            QFAIL(qPrintable(e.description()));
        }
        // Each PDF must show the company name and a page counter of the form Page 1 of N. Rows
        // whose values were replaced by the nine totals have more than one value, so they expect
        // the address too.
        QStringList heading{kHospital, "Page 1 of "};
        // The admission logbook is given the date alone.
        if (values.size() > 1)
            heading << kAddress;
        // Checks are substring matches on the collapsed text, and a failure prints the whole text
        // for comparison.
        for (const QString& s : heading + expected)
            QVERIFY2(text.contains(s), qPrintable(QString("missing \"%1\" in:\n%2").arg(s, text)));
        // Absent strings guard against entries of another day, patient type or section leaking
        // into the report.
        for (const QString& s : absent)
            QVERIFY2(!text.contains(s),
                     qPrintable(QString("unexpected \"%1\" in:\n%2").arg(s, text)));
    }

    // The ledger reports balance: debits equal credits, and the two views of
    // the month's entries agree on both.  (The summary per receivable account
    // sums the control account only; its figures are checked above.)
    void ledgerReportsBalance() {
        const QVariantList march{"03/01/2012", "03/31/2012", "A", kAddress};
        QStringList grandTotals;
        // The two monthly ledger views and the daily summary by G/L must each show a grand total
        // whose two amounts are equal and non-zero.
        for (const char* name : {"\\MonthlyEntriesGL.rpt", "\\MonthlySummaryARLedger.rpt",
                                 "\\DailyAuditSummaryByGL.rpt"}) {
            // The daily template takes a day, the A flag and the address instead of the month's
            // values.
            const bool daily = QString(name).contains("Daily");
            OpenReport(session().ReportsFolder + name, "Reports",
                       daily ? QVariantList{"03/15/2012", "A", kAddress} : march);
            // Every template overwrites the same file, which is read before the next export.
            const QString pdf = dir_.filePath("ledger.pdf");
            session().CurrentReport->exportTo(pdf, FormatPdf);
            const QString text = pdfText(pdf).simplified();
            // Matches Grand Total, an optional count and two amounts. The count group takes only
            // digits and commas, so it cannot swallow an amount: for "Grand Total 19 100.00
            // 100.00" the two captures are 100.00 and 100.00.
            const auto m =
                QRegularExpression(R"(Grand Total (?:[\d,]+ )?([-\d,]+\.\d\d) ([-\d,]+\.\d\d))")
                    .match(text);
            QVERIFY2(m.hasMatch(), qPrintable(text));
            QCOMPARE(m.captured(1), m.captured(2));
            // A zero total would pass the equality check trivially, so an empty ledger fails here.
            QVERIFY2(m.captured(1) != "0.00", qPrintable(text));
            // Only the two monthly views are compared with each other, since the daily one covers
            // a single day.
            if (!daily)
                grandTotals << m.captured(1);
        }
        // Both monthly templates must have matched, and their totals must be identical strings.
        QCOMPARE(grandTotals.size(), 2);
        QCOMPARE(grandTotals[1], grandTotals[0]);
    }

    // The payment summary's export preset writes the .xls on the common
    // desktop, and the sheet holds the report's rows and totals.
    void presetExportWritesTheSameRows() {
        // Redirecting HOME and XDG_CONFIG_HOME into the temporary directory keeps the export out
        // of the real home. The test expects the preset's common desktop path to land in this
        // home's Desktop folder, which is created first.
        const QString home = dir_.filePath("home");
        QVERIFY(QDir().mkpath(home + "/Desktop"));
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_CONFIG_HOME", (home + "/config").toUtf8());

        OpenReport(session().ReportsFolder + "\\PaymentSummary.rpt", "Reports",
                   {"03/15/2012", kAddress});
        auto report = session().CurrentReport;
        ExportOptions& options = report->GetExportOptions();
        // The preset names a Windows common desktop path, and the check below looks for the same
        // file name under the redirected home.
        options.SetExportFileName("C:\\Documents and Settings\\All Users\\Desktop\\Payment Summary "
                                  "Report 03-15-2012.xls");
        options.SetExportDestination(1);
        options.SetExportFormat(29);
        report->ExportReport(false);

        // The file must exist at this exact name, spaces included, before the sheet is read.
        const QString xls = home + "/Desktop/Payment Summary Report 03-15-2012.xls";
        QVERIFY2(QFile::exists(xls), qPrintable(xls));
        QStringList rows;
        // section('|', 2) keeps the fields from the third onwards. A line "S|7|T:Grand
        // Total||||||N:13500.0" gives "T:Grand Total||||||N:13500.0", where the empty fields are
        // the blank cells between label and amount.
        for (const QString& line : xlsRows(xls))
            rows << line.section('|', 2); // without the sheet and row number
        // The sheet holds the same rows as the PDF payment summary, in report order, with amounts
        // as plain numbers: 13500.0 rather than 13,500.00. The first cashier's rows give 10000 +
        // 2050 + 100 - 100 = 12050.
        const QStringList expected{
            "T:" + kHospital,
            "T:" + kAddress,
            "T:Payment Summary Report",
            "T:Receipts of 03/15/2012",
            "T:Receipt No.|T:Time|T:Section|T:Department|T:Received From|T:Mode|T:Amount",
            "T:Cashier: JANE DOE",
            "T:RC-0002|T:11:00|T:Hospital|T:In-Patient Billing|T:REYES, ANA|T:CASH|N:10000.0",
            "T:RC-0001|T:16:30|T:Hospital|T:In-Patient Billing|T:O'BRIEN, MARY|T:CASH|N:2050.0",
            "T:RC-0009|T:16:35|T:Hospital|T:In-Patient Billing|T:O'BRIEN, MARY|T:CASH|N:100.0",
            "T:RC-0010|T:16:40|T:Hospital|T:In-Patient Billing|T:O'BRIEN, MARY|T:CASH|N:-100.0",
            "T:Total Cashier: JANE DOE||||||N:12050.0",
            "T:Cashier: MARK ROE",
            "T:RC-0004|T:10:00|T:Multi Diagnostic|T:Laboratory|T:DELA CRUZ, JUAN|T:CASH|N:1450.0",
            "T:Total Cashier: MARK ROE||||||N:1450.0",
            "T:Grand Total||||||N:13500.0",
        };
        // Comparing whole lists fails on any extra, missing or reordered row.
        QCOMPARE(rows, expected);
    }
};

QTEST_MAIN(DailyTemplatesTest)
#include "tst_e2e_daily_templates.moc"
