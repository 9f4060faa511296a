// Every template at hospital scale: the demo generator fills a database of
// its own in the test cluster (a small, fixed scale, with long names and the
// sums of a group of hospitals), each template runs after the procedures its
// dialog runs, and each must show rows, lay out without a figure or text
// that did not fit, without a page headed by another part of the report,
// with every later page naming the hospital and every page that goes on
// with a group or subreport naming it, with the .xls carrying the grand
// totals the PDF shows, and with its key figures equal to the ledgers'.
// Set PELMAR_KEEP_REPORTS to a folder to keep the files.

#include "../engine/EngineFixture.h"
#include "PageCompare.h"
#include "SkipOrFail.h"
#include "engine/Document.h"
#include "engine/Report.h"
#include "platform/Error.h"
#include "platform/SessionContext.h"
#include "platform/sql/ConnectionSettings.h"
#include "platform/sql/RecordSet.h"
#include "platform/sql/SqlConnection.h"
#include "reporting/ReportRoutines.h"
#include "reporting/ReportRows.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace pelmar;
using namespace pelmar::engine;
using namespace pelmar::test;

namespace {

// The scale run's own database. Every psql call, the report log-on and the member connection all
// use it, so the generated data never mixes with another test's database.
const QString kDatabase = QStringLiteral("pelmar_scale");
// A deliberately long hospital name. The session carries it as the company name, and every page
// after the first must contain it.
const QString kHospital = QStringLiteral("Our Lady of the Long Hospital Names Medical Center");
const QString kAddress = QStringLiteral("1200 Harbour Road, Port Elin");

// One template run. The statements fill the tables the template reads. The values are the
// template's parameters in order. Each named subreport is opened on the same database with `bind`
// as its values.
struct Case {
    QString templateName;
    QStringList statements; // run first, as the signed-in member
    QString database;
    QVariantList values;
    QStringList subreports; // bound on the same database with `bind`
    QVariantList bind;
};

// The company account with the longest name (set by the test's start).
QString longestAccount;

// Built on every call, not held, because one statement needs the account number that initTestCase
// reads. The test function calls this again at run time, after that number is set.
QList<Case> cases() {
    // The month's first and last days and its middle day, all in month/day/year form, as the
    // procedures and the templates take them.
    const QString s = QStringLiteral("11/01/2026"), e = QStringLiteral("11/30/2026"),
                  d = QStringLiteral("11/16/2026");
    // The parameters most monthly templates share: start, end and the hospital's address.
    const QVariantList month{s, e, kAddress};
    // Four placeholders, filled per case as start, end, department code and flag; for example
    // "OR", "N" for the operating room.
    const QString monthly =
        QStringLiteral("SELECT reports.sp_rep_monthlyrecompute('%1', '%2', '%3', '%4')");
    const QString aging =
        QStringLiteral("SELECT reports.sp_billing_repagingrecompute('%1', '%2')").arg(s, e);
    const QString billingAging =
        QStringLiteral("SELECT billing.sp_billing_repagingrecompute('%1', '%2')").arg(s, e);
    const QString payable =
        QStringLiteral("SELECT reports.sp_billing_repagingpayablerecompute('%1', '%2')").arg(s, e);
    // Two statements for the same day: the dump procedure first, then the recompute procedure, in
    // the order they are listed.
    auto dayTotals = [](const QString& dump, const QString& recompute) {
        return QStringList{QStringLiteral("SELECT reports.%1('11/16/2026')").arg(dump),
                           QStringLiteral("SELECT reports.%1('11/16/2026')").arg(recompute)};
    };
    // The order of this list fixes the index each data row stores. A case's position must
    // therefore not depend on anything that changes between the data function and the test
    // function.
    return {
        {"AdmissionList.rpt", {}, "Reports", month, {}, {}},
        {"Aging.rpt", {aging}, "REPORTS", month, {}, {}},
        {"AgingComputation.rpt", {aging}, "REPORTS", month, {"Classification", "Company"}, month},
        {"AgingComputationAccountNum.rpt",
         {QStringLiteral("SELECT billing.sp_billing_repagingrecomputeaccountnum('%1', '%2', '%3')")
              .arg(s, e, longestAccount)},
         "Billing",
         month,
         {},
         {}},
        {"AgingComputationClassDetailed.rpt",
         {QStringLiteral("SELECT billing.sp_billing_repagingrecomputeclass('%1', '%2', '02')")
              .arg(s, e)},
         "Billing",
         month,
         {},
         {}},
        {"AgingComputationClassSummary.rpt",
         {QStringLiteral("SELECT billing.sp_billing_repagingrecomputeclass('%1', '%2', '')")
              .arg(s, e)},
         "Billing",
         month,
         {},
         {}},
        {"AgingComputationDateRange.rpt",
         {billingAging},
         "Billing",
         month,
         {"Classification"},
         month},
        {"AgingComputationInterestIncome.rpt",
         {QStringLiteral("SELECT reports.sp_billing_repagingrecompute('%1', '%2', 'P')").arg(s, e)},
         "REPORTS",
         month,
         {"Classification"},
         month},
        {"BreakdownOfDepartmentalRevenue.rpt",
         {},
         "Reports",
         {s, e, "A", kAddress},
         {"Summary", "Doctors"},
         {s, e, "A"}},
        {"DailyAdjustment.rpt", {}, "Reports", {d, kAddress}, {}, {}},
        {"DailyAdjustment_New.rpt", {}, "Reports", {kAddress, d, d + " 23:59:59.99"}, {}, {}},
        {"DailyAdmissionLogbook.rpt", {}, "Reports", {d, kAddress}, {}, {}},
        {"DailyAuditSummaryByAR.rpt", {}, "Reports", {d, "A", kAddress}, {}, {}},
        {"DailyAuditSummaryByGL.rpt", {}, "Reports", {d, "A", kAddress}, {}, {}},
        {"DailyAuditTrail.rpt",
         {},
         "Reports",
         {d, "A", kAddress},
         {"Summary", "Doctors"},
         {d, "A"}},
        {"DailyCashCollection.rpt", {}, "BILLING", {s, e, kAddress, 0}, {}, {}},
        {"DailyDepartmentalCollection.rpt", {}, "BILLING", month, {}, {}},
        {"DailyIncomeReport.rpt", {}, "Reports", {s, e, kAddress, "Tess Ter"}, {}, {}},
        {"MonthLaboratoryPackageDeal.rpt", {}, "Reports", month, {}, {}},
        {"MonthlyEntriesGL.rpt", {}, "Reports", {s, e, "A", kAddress}, {}, {}},
        {"MonthlyORReport.rpt",
         {monthly.arg(s, e, "OR", "N")},
         "REPORTS",
         {s, e, "OR", "N", kAddress, "Monthly Operating Room Summary Report", e},
         {},
         {}},
        {"MonthlySummaryARLedger.rpt", {}, "Reports", {s, e, "A", kAddress}, {}, {}},
        {"MonthlySummaryGL.rpt", {}, "Reports", {s, e, "A", kAddress}, {}, {}},
        {"PatientsAccountStatusReportByAccountLimit.rpt", {}, "BILLING", {kAddress, d}, {}, {}},
        {"PatientsAccountStatusReportByBalance.rpt", {}, "BILLING", {kAddress, d}, {}, {}},
        {"PatientsAccountStatusReportByName.rpt", {}, "BILLING", {kAddress, d}, {}, {}},
        {"PatientsAccountStatusReportByStation.rpt", {}, "BILLING", {kAddress, d}, {}, {}},
        {"PayableComputation.rpt",
         {payable},
         "REPORTS",
         month,
         {"Classification", "Company"},
         month},
        {"PayableDetail.rpt", {payable}, "REPORTS", month, {}, {}},
        {"PaymentSummary.rpt", {}, "Reports", {d, kAddress}, {}, {}},
        {"SeniorCitizenIncomeReport.rpt", {}, "Reports", {s, e, "", "", kAddress}, {}, {}},
        {"Statistics_BRV.rpt",
         {QStringLiteral("SELECT patient_data.sp_adm_statistics('%1', '%2')").arg(s, e)},
         "Reports",
         {"for the period 11/01/2026 to 11/30/2026", "Hospital Statistical Report", 30},
         {},
         {}},
        {"rptDailyDischarges_Demography.rpt", {}, "Reports", {d, kAddress}, {}, {}},
        {"rptDailyOPDLogBook.rpt", {}, "Reports", {d, kAddress, d}, {}, {}},
        {"rptDailyReports.rpt",
         {},
         "Reports",
         {d, d, "LB", kAddress, "Daily Laboratory Examination Logbook", d},
         {},
         {}},
        {"rptDailySummaryOfDischarges.rpt", {}, "Reports", {d, kAddress}, {}, {}},
        {"rptDailySummaryOfDischargesColumns.rpt",
         dayTotals("sp_rep_dumpdailysummaryofdischarges", "sp_reprecomputeextensioninpatient"),
         "Reports",
         {QStringLiteral("totals:sp_rep_getcomputedinpatients")},
         {},
         {}},
        {"rptDailySummaryOfServices.rpt",
         dayTotals("sp_rep_dumpdailysummaryofservices", "sp_reprecomputeextensionoutpatient"),
         "Reports",
         {QStringLiteral("totals:sp_rep_getcomputedoutpatients")},
         {},
         {}},
        {"rptMonthlyReport.rpt",
         {monthly.arg(s, e, "LB", "N")},
         "REPORTS",
         {s, e, "LB", "N", kAddress, "Monthly Laboratory Summary Report", e},
         {},
         {}},
        {"rptMonthlyReport_MH.rpt",
         {monthly.arg(s, e, "MC", "Y")},
         "REPORTS",
         {s, e, "MC", "Y", kAddress, "Monthly Medical Certificates Report", e},
         {},
         {}},
        {"rptSummaryListOfSales.rpt", {}, "Reports", {"09/01/2026", e, "", "", kAddress}, {}, {}},
        {"rptYearEndReport.rpt",
         {monthly.arg(s, e, "LB", "N")},
         "Reports",
         {"2026", "LB", kAddress, "Year End Laboratory Summary Report", e, "N", e},
         {},
         {}},
    };
}

// psql as the cluster's administrator, on one database; the error, or
// with `output` what it printed.
QString psql(const QString& database, const QStringList& args, QString* output = nullptr) {
    // The administrator's credentials, not the member's: building the database and reading the
    // ledgers directly need them.
    const TestDatabase a = TestDatabase::admin();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Passing the password in the environment keeps psql from prompting for it.
    env.insert("PGPASSWORD", a.password);
    p.setProcessEnvironment(env);
    // -X skips any psqlrc and -q quiets notices. ON_ERROR_STOP=1 makes the first failing statement
    // of a -f script end psql with a non-zero exit, so a broken generator is reported instead of
    // half-run.
    p.start("psql", QStringList{"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", a.host, "-p",
                                QString::number(a.port), "-U", a.user, "-d", database} +
                        args);
    // A run longer than ten minutes, or a non-zero exit, returns the error text. An empty string
    // means success.
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return QStringLiteral("psql failed: ") + QString::fromUtf8(p.readAllStandardError());
    // Trimmed so that a single -tA value converts to a number directly.
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return {};
}

// The administrator's set-up command makes the database with the schema.
QString setUpDatabase(const QString& database) {
    // Same administrator environment as psql, for the packaged set-up command under the source
    // folder.
    const TestDatabase a = TestDatabase::admin();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PGPASSWORD", a.password);
    p.setProcessEnvironment(env);
    // With standard input at the null device, a prompt from the command reads end of file instead
    // of waiting forever.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(qEnvironmentVariable("PELMAR_SOURCE_DIR") + "/packaging/pelmar-reports-setup-db",
            {"--server", QStringLiteral("%1:%2").arg(a.host).arg(a.port), "--database", database,
             "--admin", a.user});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return QStringLiteral("the set-up failed: ") + QString::fromUtf8(p.readAllStandardError());
    return {};
}

// A figure of a template's sheet (the row its first cell names, the column
// its heading names) and the same figure computed from the ledgers.
struct LedgerFigure {
    // The exact text of the row's first cell, matched without its "T:" prefix.
    QString row;
    // The exact text of the column's heading cell.
    QString column;
    // A query that returns one number.
    QString sql;
};

// Positive balances per account as of the month's end, as the aging runs
// for accounts with amounts due age them.
const QString kAmountsDue =
    QStringLiteral("SELECT sum(balance) FROM (SELECT b.account_id, sum(l.amount) AS balance "
                   "FROM billing.ar_ledger l JOIN billing.bills b USING (bill_id) "
                   "JOIN billing.accounts a ON a.account_id = b.account_id "
                   "JOIN billing.account_classes k ON k.class_code = a.class_code "
                   "WHERE l.entry_date <= '2026-11-30' AND k.account_kind <> 'SUPPLIER' "
                   "GROUP BY b.account_id) x WHERE balance >= 0");
// Hospital fees of one department from `from` to the month's end. Given "2026-01-01", it gives the
// year to date rather than November.
QString chargesOf(const QString& dept, const QString& from) {
    return QStringLiteral("SELECT sum(hospital_fee) FROM billing.charges WHERE dept_code = '%1' "
                          "AND business_date BETWEEN '%2' AND '2026-11-30'")
        .arg(dept, from);
}
// Templates not listed here get an empty list from value(), so only these five are compared with
// the ledgers.
const QHash<QString, QList<LedgerFigure>> kLedgerFigures{
    {"Aging.rpt", {{"Grand Total", "Balance", kAmountsDue}}},
    {"AgingComputation.rpt", {{"Grand Total", "Balance", kAmountsDue}}},
    {"MonthlySummaryARLedger.rpt",
     {{"Grand Total", "Debit",
       "SELECT sum(debit) FROM billing.gl_entries WHERE entry_date BETWEEN '2026-11-01' AND "
       "'2026-11-30'"},
      {"Grand Total", "Credit",
       "SELECT sum(credit) FROM billing.gl_entries WHERE entry_date BETWEEN '2026-11-01' AND "
       "'2026-11-30'"}}},
    {"rptMonthlyReport.rpt", {{"Grand Total", "Hospital Fee", chargesOf("LB", "2026-11-01")}}},
    {"rptYearEndReport.rpt",
     {{"Total hospital fees", "Nov", chargesOf("LB", "2026-11-01")},
      {"Total hospital fees", "Year", chargesOf("LB", "2026-01-01")}}},
};

// Templates that print no rows on the stress hospital on purpose: none.
// Every template's rows are there, even a single account's aging.
const QStringList kEmptyOnPurpose{};

// The title a subreport's pages carry: the topmost plain text of its
// report header, else of its first group's header.
QString subreportTitle(const Template& t) {
    // The report header is searched first, and the first group's header only if it yields nothing.
    QList<const Section*> sections{&t.reportHeader};
    if (!t.groups.isEmpty())
        sections << &t.groups.first().header;
    // In the first section that has one, the text with the smallest y wins. Texts holding a brace
    // and blank texts are skipped.
    for (const Section* s : sections) {
        const Element* top = nullptr;
        for (const Element& e : s->elements)
            if (e.kind == ElementKind::Text && !e.text.contains('{') &&
                !e.text.trimmed().isEmpty() && (!top || e.y < top->y))
                top = &e;
        if (top)
            return top->text.trimmed();
    }
    // An empty title turns off the title check for that subreport's pages.
    return {};
}

// Every text primitive of the page, as resolved for that page, joined with spaces, so a name split
// across primitives still matches as one run.
QString pageText(const Document& doc, int page) {
    QString out;
    for (const Prim& p : doc.page(page).prims)
        if (p.type == Prim::Text)
            out += doc.resolvedText(p, page) + ' ';
    return out;
}

} // namespace

class ScaleTemplatesTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // The member's connection to the scale database. It runs the cases' statements and reads the
    // daily totals.
    std::unique_ptr<SqlConnection> conn_;

    // The folder named by PELMAR_KEEP_REPORTS is used only if it exists or can be made. Otherwise
    // the temporary folder is used, which is removed with the test object.
    QString outputFolder() const {
        const QString keep = qEnvironmentVariable("PELMAR_KEEP_REPORTS");
        if (!keep.isEmpty() && QDir().mkpath(keep))
            return keep;
        return dir_.path();
    }

private slots:
    void initTestCase() {
        if (!TestDatabase::available())
            pelmar::test::skipOrFail(QStringLiteral("no test database (run through scripts/test)"));
        // Sets the default locale to C, so formatted figures do not depend on the machine running
        // the test.
        QLocale::setDefault(QLocale::c());
        const QString root = qEnvironmentVariable("PELMAR_SOURCE_DIR");
        // A database of its own, made once per cluster: the schema, three
        // months of a small hospital, and the long names and large sums.
        {
            // A failing count means the database or its tables do not exist yet. Only then is it
            // built, so later runs on the same cluster reuse it.
            const QString made = psql(kDatabase, {"-tAc", "SELECT count(*) FROM billing.charges"});
            if (!made.isEmpty()) {
                // The schema by the set-up command, which makes the database.
                QCOMPARE(setUpDatabase(kDatabase), QString());
                // The generator's variables: a tenth of full scale, three months ending on the
                // month under test, and the stress data with long names and large sums. Its
                // printed output is discarded.
                QCOMPARE(psql(kDatabase, {"-v", "scale=0.1", "-v", "months=3", "-v",
                                          "history_end=2026-11-30", "-v", "stress=1", "-f",
                                          root + "/db/demo/generate.sql", "-o", "/dev/null"}),
                         QString());
            }
        }
        // The company account (no patient) with the longest name; ties go to the lowest account
        // number. It must be read before check calls cases().
        QCOMPARE(psql(kDatabase,
                      {"-tAc", "SELECT account_no FROM billing.accounts WHERE patient_id IS NULL "
                               "ORDER BY length(name) DESC, account_no LIMIT 1"},
                      &longestAccount),
                 QString());
        // Report connections opened by OpenReport log on with the member's credentials to the
        // scale database.
        setLogOnSource([] {
            const TestDatabase m = TestDatabase::member();
            return LogOnValues{m.host, m.port, kDatabase, m.user, m.password};
        });
        const TestDatabase m = TestDatabase::member();
        conn_ = std::make_unique<SqlConnection>(
            ConnectionSettings{m.host, m.port, kDatabase, m.user, m.password});
        conn_->open();
        session().CompanyName = kHospital;
        // A backslash path, matching how check joins the template name to it.
        session().ReportsFolder = root + "\\REPORTS";
    }

    // The current report is released before the report connections close, and the member
    // connection goes last.
    void cleanupTestCase() {
        session().CurrentReport.reset();
        closeReportConnections();
        conn_.reset();
    }

    // Each row stores only its index into cases(), with the template name as its label.
    void everyTemplateFitsAndTies_data() {
        QTest::addColumn<int>("index");
        const auto all = cases();
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(qPrintable(all[i].templateName)) << i;
    }

    // An Error thrown by a statement or the engine fails only this row, with the error's
    // description.
    void everyTemplateFitsAndTies() {
        QFETCH(int, index);
        try {
            check(cases().at(index));
        } catch (const Error& e) {
            QFAIL(qPrintable(e.description()));
        }
    }

private:
    // A page that goes on with a group opens with its title marked as
    // continued, unless a new group of that level opens it before any
    // figure; a page a subreport's rows open carries the subreport's title.
    static QStringList continuedPageFaults(const Document& doc, const Template& tmpl) {
        // A figure has an optional minus, digits with commas and exactly two decimals: "-1,234.50"
        // matches, "1234" does not.
        static const QRegularExpression figure(QStringLiteral("^-?[0-9][0-9,]*\\.[0-9][0-9]$"));
        QStringList faults;
        // The number of outline levels is one more than the deepest level used.
        int levels = 0;
        for (const OutlineEntry& e : doc.outline)
            levels = std::max(levels, e.level + 1);
        // Starts at the second page; the first page cannot go on with anything.
        for (int p = 1; p < doc.pageCount(); ++p) {
            const Page& page = doc.page(p);
            QString text;
            QStringList continued; // the headings marked as continued
            // 1e9 stands for "none on this page". Smaller y is higher on the page, so the minimum
            // is the topmost.
            double firstFigure = 1e9, grandTotal = 1e9;
            for (const Prim& prim : page.prims)
                if (prim.type == Prim::Text) {
                    const QString t = doc.resolvedText(prim, p).simplified();
                    text += t + ' ';
                    if (figure.match(t).hasMatch())
                        firstFigure = std::min(firstFigure, double(prim.y));
                    if (t.startsWith("Grand Total"))
                        grandTotal = std::min(grandTotal, double(prim.y));
                    if (t.endsWith(" (continued)"))
                        continued << t;
                }
            // A positive firstPart means the page's first rows belong to subreport firstPart-1.
            // Such a page gets only the title check, and the group check is skipped.
            if (page.firstPart > 0) {
                const QString title =
                    subreportTitle(*tmpl.subreports.value(page.firstPart - 1).body);
                if (!title.isEmpty() && !text.contains(title))
                    faults << QStringLiteral("page %1 goes on with \"%2\" without its title")
                                  .arg(p + 1)
                                  .arg(title);
                continue;
            }
            // A page that opens with the grand total goes on with no group.
            for (int level = 0; level < levels && grandTotal > firstFigure + 0.5; ++level) {
                const OutlineEntry* open = nullptr;
                bool opensHere = false;
                // `open` ends as the last entry, in outline order, of this level that began on an
                // earlier page. `opensHere` is any entry of this level or an outer one that starts
                // here above the first figure.
                for (const OutlineEntry& e : doc.outline) {
                    if (e.level == level && e.page < p)
                        open = &e;
                    if (e.level <= level && e.page == p && e.y < firstFigure)
                        opensHere = true;
                }
                const QString title = open ? open->title.simplified() : QString();
                // A fault only if a group is still open, none opens here, and no "(continued)"
                // heading starts with the open group's title.
                if (open && !opensHere &&
                    std::none_of(continued.begin(), continued.end(),
                                 [&](const QString& t) { return t.startsWith(title); }))
                    faults << QStringLiteral("page %1 goes on with \"%2\" without its title")
                                  .arg(p + 1)
                                  .arg(open->title);
            }
        }
        return faults;
    }

    // Each figure of the table above equals its ledger figure.
    static QStringList ledgerFaults(const QString& templateName, const QString& xls) {
        QStringList faults;
        // Each sheet line is split on '|' and its first two fields dropped. Cells carry a "T:"
        // prefix for text and "N:" for numbers.
        const QStringList rows = xlsRows(xls);
        auto cellsOf = [](const QString& line) { return line.split('|').mid(2); };
        for (const LedgerFigure& f : kLedgerFigures.value(templateName)) {
            int column = -1;
            QString shown;
            // The first line holding the heading fixes the column. Only later lines are searched
            // for the row whose first cell names it.
            for (const QString& line : rows) {
                const QStringList cells = cellsOf(line);
                if (column < 0)
                    column = int(cells.indexOf("T:" + f.column));
                else if (cells.value(0) == "T:" + f.row) {
                    shown = cells.value(column);
                    break;
                }
            }
            QString expected;
            const QString error = psql(kDatabase, {"-tAc", f.sql}, &expected);
            // A fault if psql failed, the cell is missing or not a number, or it differs from the
            // ledgers by more than half a cent.
            if (!error.isEmpty() || !shown.startsWith("N:") ||
                std::abs(shown.mid(2).toDouble() - expected.toDouble()) > 0.005)
                faults << QStringLiteral("%1, %2: the sheet shows \"%3\", the ledgers %4 %5")
                              .arg(f.row, f.column, shown, expected, error);
        }
        return faults;
    }

    void check(const Case& c) {
        // The procedures run before the report opens, so the tables the template reads hold this
        // month's figures.
        for (const QString& sql : c.statements)
            conn_->query(sql, {});
        QVariantList values = c.values;
        // A single "totals:" value names a function. The nine real parameters are read from that
        // function for the middle day.
        if (values.size() == 1 && values[0].toString().startsWith("totals:")) {
            // The daily summaries take the date, the address and the day's six totals.
            RecordSet rs = conn_->query(QStringLiteral("SELECT * FROM reports.%1('11/16/2026')")
                                            .arg(values[0].toString().mid(7)),
                                        {});
            rs.moveFirst();
            // A null total becomes 0, so the parameter is still a number.
            auto number = [&](const char* name) {
                return rs.isNull(name) ? QVariant(0.0) : QVariant(rs.field(name).toDouble());
            };
            values = {"11/16/2026",
                      "11/16/2026",
                      kAddress,
                      number("TotalPatientCash"),
                      number("TotalPatientCharge"),
                      number("TotalHospCash"),
                      number("TotalHospCharge"),
                      number("TotalProfCash"),
                      number("TotalProfCharge")};
        }
        // The template's path is the reports folder joined with a backslash, as the folder itself
        // is written.
        OpenReport(session().ReportsFolder + "\\" + c.templateName, c.database, values);
        for (const QString& sub : c.subreports)
            OpenSubreport(sub, c.database, c.bind);
        auto report = session().CurrentReport;
        QVERIFY(report);
        // The export base is the template name without its ".rpt", in the output folder.
        const QString base = QDir(outputFolder()).filePath(QString(c.templateName).chopped(4));
        report->exportTo(base + ".pdf", FormatPdf);
        report->exportTo(base + ".xls", FormatExcel);
        const std::shared_ptr<Document> doc = report->document();

        QStringList faults;
        for (const LayoutIssue& issue : doc->issues)
            faults << issue.describe();
        // The viewer keeps a few pages and lays out the others again when shown.
        const QString shown = shownPagesDifference(report->fill(true, true), *doc);
        if (!shown.isEmpty())
            faults << QStringLiteral("laid out again for the viewer, %1").arg(shown);
        // Every template shows rows, but those empty on purpose.
        const bool rows = std::any_of(doc->sheetRows.begin(), doc->sheetRows.end(),
                                      [](const SheetRow& r) { return r.kind == SheetRow::Detail; });
        // Equal means wrong either way: rows on a template listed as empty, or no rows on one that
        // is not listed.
        if (rows == kEmptyOnPurpose.contains(c.templateName))
            faults << (rows ? QStringLiteral("rows, though listed as empty on purpose")
                            : QStringLiteral("no rows"));
        faults << continuedPageFaults(*doc, *report->templ());
        for (int p = 0; p < doc->pageCount(); ++p) {
            const Page& page = doc->page(p);
            // Both parts must be known (zero or more) and differ for the page to be wrong.
            if (page.headerPart >= 0 && page.firstPart >= 0 && page.headerPart != page.firstPart)
                faults << QStringLiteral("page %1: the heading of part %2 over rows of part %3")
                              .arg(p + 1)
                              .arg(page.headerPart)
                              .arg(page.firstPart);
            // Every page after the first must repeat the hospital's name somewhere in its text.
            if (p > 0 && !pageText(*doc, p).contains(kHospital))
                faults << QStringLiteral("page %1 does not name the hospital").arg(p + 1);
        }

        // The grand totals of the sheet are those of the page.
        QLocale grouped = QLocale::c();
        // The C locale omits group separators by default. Clearing the options restores them, so
        // 1234567.5 becomes "1,234,567.50", as the page prints it.
        grouped.setNumberOptions({});
        const QString pdf = pdfText(base + ".pdf").simplified();
        for (const QString& line : xlsRows(base + ".xls")) {
            if (!line.contains("|T:Grand Total"))
                continue;
            for (const QString& cell : line.split('|')) {
                if (!cell.startsWith("N:"))
                    continue;
                // A grand total is found on the page either as money with two decimals or, if
                // whole, as a count between spaces; for example 312 is found as " 312 ".
                const double v = cell.mid(2).toDouble();
                const QString money = grouped.toString(v, 'f', 2);
                const QString count = grouped.toString(v, 'f', 0);
                if (!pdf.contains(money) &&
                    !(v == std::round(v) && pdf.contains(" " + count + " ")))
                    faults << QStringLiteral("the sheet's grand total %1 is not on the page")
                                  .arg(money);
            }
        }
        faults << ledgerFaults(c.templateName, base + ".xls");
        // Only the first 40 faults are listed, after the template's name and page count.
        QVERIFY2(faults.isEmpty(),
                 qPrintable(
                     QStringLiteral("%1 (%2 pages):\n").arg(c.templateName).arg(doc->pageCount()) +
                     faults.mid(0, 40).join('\n')));
    }
};

QTEST_MAIN(ScaleTemplatesTest)
#include "tst_e2e_scale_templates.moc"
