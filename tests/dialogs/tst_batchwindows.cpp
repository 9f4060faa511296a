/*
 * Drives the four batch report windows (end of day, before month end, after month end, year end)
 * through their tick boxes and run buttons. A recording statement runner and recording report
 * routines capture the SQL text sent and each open and show call, so each test can compare them in
 * order. init resets the shared session to a fixed server day, reports folder and company fields
 * before every test. cleanup closes any report dialog still open and drops the session's current
 * report. The expected flags show runButton(0) printing and runButton(1) only viewing, and a
 * window that finishes its run is destroyed, which the QPointer checks wait for.
 */
#include "RecordingReports.h"
#include "RecordingStatements.h"
#include "Transcript.h"
#include "UiDriver.h"
#include "dialogs/daily/FrmEndOfDay.h"
#include "dialogs/monthly/FrmReportAfterEOM.h"
#include "dialogs/monthly/FrmReportBeforeEOM.h"
#include "dialogs/monthly/FrmReportYearEnd.h"
#include "engine/Report.h"
#include "platform/SessionContext.h"
#include "shell/MdiReportForm.h"
#include "shell/ReportDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTest>

using namespace pelmar;
using namespace pelmar::test;

namespace {

// Mixes a forward-slash prefix with a backslash separator; reportTranscript and
// templatePath.mid(kFolder.size()) strip exactly this prefix, so templates compare as "\Name.rpt".
const QString kFolder = "/opt/pelmar\\REPORTS";

// The viewer captions with their print flags, in the order shown.
QStringList shownCaptions(const RecordingReports& reports) {
    QStringList captions;
    // Appending the marker lets one list check both the show order and each report's print mode.
    for (const auto& s : reports.shown)
        captions << s.caption + (s.directPrint ? " (printed)" : "");
    return captions;
}

// Fails one call of one template, wherever it comes in the run.
class FailingAt : public RecordingReports {
public:
    // call picks which override fails ("OpenReport" or "ShowReport"); any other value, including
    // an empty one, disables failing. templateSuffix is matched with endsWith, and description is
    // the text handed to failNext.
    QString templateSuffix, call, description;

    void OpenReport(const QString& templatePath, const QString& databaseName,
                    const QVariantList& parameterValues) override {
        // OpenReport can match on the path it is given.
        if (call == "OpenReport" && templatePath.endsWith(templateSuffix))
            failNext(call, description);
        RecordingReports::OpenReport(templatePath, databaseName, parameterValues);
    }
    void ShowReport(bool showGroupTree, const QString& caption, bool directPrint,
                    bool modal) override {
        // ShowReport has no path argument, so it matches the session's current report, which the
        // preceding open leaves there; with no current report nothing fails.
        if (call == "ShowReport" && session().CurrentReport &&
            session().CurrentReport->templatePath().endsWith(templateSuffix))
            failNext(call, description);
        RecordingReports::ShowReport(showGroupTree, caption, directPrint, modal);
    }
};

// Clicks each listed box once in list order, so listing a box that is already ticked unticks it.
void tick(BatchWindow* window, const QList<int>& boxes) {
    for (int index : boxes)
        QTest::mouseClick(window->box(index), Qt::LeftButton);
}

} // namespace

class BatchWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void toolbarOpensEachWindow();
    void tickedCountFollowsTheBoxes_data();
    void tickedCountFollowsTheBoxes();
    void endOfDayViewAll();
    void endOfDayPrintShowsTheSummaries();
    void failureInTheMiddleStopsAndKeepsTheWindow_data();
    void failureInTheMiddleStopsAndKeepsTheWindow();
    void nothingTickedClosesWithoutRunning();
    void beforeEomRunsStatementsTwiceAndModal();
    void afterEomOrderAndBoxEight();
    void yearEndOrderAndYear();
    void yearEndInJanuary();
};

void BatchWindowsTest::initTestCase() {
    // Runs once before the first test rather than per test.
    registerReportDialogs();
}

void BatchWindowsTest::init() {
    session().ReportsFolder = kFolder;
    session().CompanyAddress = "12 Harbour Road";
    session().CompanyName = "Harbour General";
    // The server day sets each picker's maximum and default, so expected dates and captions below
    // follow from it unless a test moves the picker.
    session().ServerDate = QDateTime(QDate(2012, 3, 15), QTime(9, 30));
}

void BatchWindowsTest::cleanup() {
    // Only report dialogs are closed; other top-level widgets are left alone.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<ReportDialog*>(w))
            w->close();
    }
    // Processing events here, deferred deletes included, lets closed windows go before the next
    // test starts.
    QTest::qWait(0);
    // CurrentReport is shared session state that FailingAt::ShowReport reads, so a report left
    // over would leak into the next test.
    session().CurrentReport.reset();
}

void BatchWindowsTest::toolbarOpensEachWindow() {
    MdiReportForm main;
    // Toolbar key paired with the title the opened window must carry.
    const QList<std::pair<QString, QString>> keys{
        {"EndOfDay", "End Of Day Reports"},
        {"BeforeEOM", "End of the Month Reports (Before EOM)"},
        {"AfterEOM", "End of Month (After EOM)"},
        {"EndOfYear", "Year End Reports"}};
    for (const auto& [key, caption] : keys) {
        main.toolbarButtonClick(key);
        BatchWindow* found = nullptr;
        // Only a visible window with the expected title counts, so windows closed on earlier
        // passes are not found again.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* b = qobject_cast<BatchWindow*>(w);
                b && b->isVisible() && b->windowTitle() == caption)
                found = b;
        }
        QVERIFY2(found, qPrintable(key));
        // A fresh window starts with nothing ticked and both run buttons disabled.
        QCOMPARE(found->TickedCount(), qint16(0));
        QVERIFY(!found->runButton(0)->isEnabled());
        QVERIFY(!found->runButton(1)->isEnabled());
        QCOMPARE(found->picker()->maximumDate(), QDate(2012, 3, 15));
        // The two month windows default to the first of the server's month, the others to the
        // server day itself.
        QCOMPARE(found->picker()->date(),
                 key == "BeforeEOM" || key == "AfterEOM" ? QDate(2012, 3, 1) : QDate(2012, 3, 15));
        // Closed before the next key so only one batch window is visible at a time.
        found->close();
    }
}

void BatchWindowsTest::tickedCountFollowsTheBoxes_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("boxes");
    QTest::newRow("end of day") << "EndOfDay" << 13;
    QTest::newRow("before EOM") << "BeforeEOM" << 5;
    // Box 8 of the after-month-end window is disabled but still counts toward the 18 boxes and is
    // ticked by select all.
    QTest::newRow("after EOM, disabled box 8 included") << "AfterEOM" << 18;
    QTest::newRow("year end") << "EndOfYear" << 9;
}

void BatchWindowsTest::tickedCountFollowsTheBoxes() {
    QFETCH(QString, window);
    QFETCH(int, boxes);
    BatchWindow* w = nullptr;
    if (window == "EndOfDay")
        w = ReportDialog::open<FrmEndOfDay>();
    else if (window == "BeforeEOM")
        w = ReportDialog::open<FrmReportBeforeEOM>();
    else if (window == "AfterEOM")
        w = ReportDialog::open<FrmReportAfterEOM>();
    else
        w = ReportDialog::open<FrmReportYearEnd>();
    QCOMPARE(w->boxCount(), boxes);

    // Three ticked and unticked again: nothing to run.
    tick(w, {0, 1, 2});
    QCOMPARE(w->TickedCount(), qint16(3));
    QVERIFY(w->runButton(0)->isEnabled() && w->runButton(1)->isEnabled());
    // The same three boxes clicked in another order bring the count back to zero, so the count
    // follows box state, not clicks.
    tick(w, {2, 0, 1});
    QCOMPARE(w->TickedCount(), qint16(0));
    QVERIFY(!w->runButton(0)->isEnabled() && !w->runButton(1)->isEnabled());

    // Box 1 is ticked first so select all runs on a partly ticked window; the loop below checks it
    // ticks every box rather than toggling them.
    tick(w, {1});
    QTest::mouseClick(w->selectAllButton(), Qt::LeftButton);
    QCOMPARE(w->TickedCount(), qint16(boxes));
    for (int i = 0; i < boxes; ++i)
        QVERIFY(w->box(i)->isChecked());
    // Unticked one by one: the buttons stay until the last.
    for (int i = 0; i < boxes; ++i) {
        QVERIFY(w->runButton(1)->isEnabled());
        w->box(i)->setChecked(false);
    }
    QCOMPARE(w->TickedCount(), qint16(0));
    QVERIFY(!w->runButton(0)->isEnabled() && !w->runButton(1)->isEnabled());
}

void BatchWindowsTest::endOfDayViewAll() {
    RecordingStatements db;
    // The answered row feeds the services summary, whose parameters take the six totals in another
    // order: patient cash 4, patient charge 5, hospital cash 600, hospital charge 800,
    // professional cash 90, professional charge 120, and 800.0 is written as 800.
    db.answer("Reports..sp_Rep_GetComputedOutPatients",
              rowSet({"TotalPatientCharge", "TotalHospCharge", "TotalProfCharge",
                      "TotalPatientCash", "TotalHospCash", "TotalProfCash"},
                     {{5, 800.0, 120.0, 4, 600.0, 90.0}}));
    RecordingReports reports;
    auto* w = ReportDialog::open<FrmEndOfDay>();
    // Becomes null once the window is destroyed after a complete run.
    QPointer<FrmEndOfDay> alive(w);
    w->picker()->setDate(QDate(2012, 3, 14));
    w->cmdSelectAll_Click();
    QTest::mouseClick(w->runButton(1), Qt::LeftButton);
    // The services summary alone recomputes, without the preparation step.
    QCOMPARE(db.statements,
             QStringList({"Reports..sp_RepRecomputeExtensionOutPatient  '03/14/2012'",
                          "Reports..sp_Rep_GetComputedOutPatients '03/14/2012'"}));
    const QString d = "03/14/2012";
    // Only the two summary reports are wrapped in progress on and off; the detailed audit trail
    // alone shows its group tree; the four rptDailyReports runs differ only in their two-letter
    // code and title.
    const QString expected =
        "progress on\n"
        "open \\rptDailySummaryOfDischarges.rpt on Reports [03/14/2012|12 Harbour Road]\n"
        "show \"Daily Summary Of Discharges\" tree=0 print=0 modal=0\n"
        "progress off\n"
        "progress on\n"
        "open \\rptDailySummaryOfServices.rpt on Reports [03/14/2012|03/14/2012|12 Harbour Road|"
        "4|5|600|800|90|120]\n"
        "show \"Daily Summary Of Services\" tree=0 print=0 modal=0\n"
        "progress off\n"
        "open \\DailyAdmissionLogbook.rpt on Reports [03/14/2012]\n"
        "show \"Daily Admission Logbook\" tree=0 print=0 modal=0\n"
        "open \\rptDailyOPDLogBook.rpt on Reports [03/14/2012|12 Harbour Road|"
        "Daily OPD Registration LogBook|03/14/2012]\n"
        "show \"Daily OPD Registration LogBook: 03/14/2012\" tree=0 print=0 modal=0\n"
        "open \\rptDailyReports.rpt on Reports [03/14/2012|03/14/2012|LB|12 Harbour Road|"
        "Daily Laboratory Examination Logbook|03/14/2012]\n"
        "show \"Daily Laboratory Examination Logbook: 03/14/2012\" tree=0 print=0 modal=0\n"
        "open \\rptDailyReports.rpt on Reports [03/14/2012|03/14/2012|XR|12 Harbour Road|"
        "Daily X-Ray Examination Logbook|03/14/2012]\n"
        "show \"Daily X-Ray Examination Logbook: 03/14/2012\" tree=0 print=0 modal=0\n"
        "open \\rptDailyReports.rpt on Reports [03/14/2012|03/14/2012|US|12 Harbour Road|"
        "Daily Ultrasound Examination Logbook|03/14/2012]\n"
        "show \"Daily Ultrasound Examination Logbook: 03/14/2012\" tree=0 print=0 modal=0\n"
        "open \\DailyAuditTrail.rpt on Reports [03/14/2012|A|12 Harbour Road]\n"
        "show \"Daily Audit Trail - Detailed\" tree=1 print=0 modal=0\n"
        "open \\DailyAuditSummaryByAR.rpt on Reports [03/14/2012|A|12 Harbour Road]\n"
        "show \"Daily Audit Trail - Summary by AR\" tree=0 print=0 modal=0\n"
        "open \\DailyAuditSummaryByGL.rpt on Reports [03/14/2012|A|12 Harbour Road]\n"
        "show \"Daily Audit Trail - Summary by GL\" tree=0 print=0 modal=0\n"
        "open \\rptDailyReports.rpt on Reports [03/14/2012|03/14/2012|CT|12 Harbour Road|"
        "Daily CT Scan Examination Logbook|03/14/2012]\n"
        "show \"Daily CT Scan Examination Logbook: 03/14/2012\" tree=0 print=0 modal=0\n"
        "open \\rptDailyDischarges_Demography.rpt on Reports [03/14/2012|12 Harbour Road]\n"
        "show \"Daily Discharges - Demography: 03/14/2012\" tree=0 print=0 modal=0\n"
        "open \\DailyAdjustment.rpt on Reports [03/14/2012|12 Harbour Road]\n"
        "show \"Daily Adjustment Report 03/14/2012\" tree=0 print=0 modal=0";
    // The folder is passed so the transcript shows template names without the prefix.
    QCOMPARE(reportTranscript(reports, kFolder), expected);
    // A run that finishes every ticked box destroys the window; QTRY_VERIFY waits for that.
    QTRY_VERIFY(!alive);
    // No busy cursor may be left after the run.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void BatchWindowsTest::endOfDayPrintShowsTheSummaries() {
    RecordingStatements db;
    RecordingReports reports;
    auto* w = ReportDialog::open<FrmEndOfDay>();
    // Clicked out of order, yet the reports come in box order; with the picker untouched the
    // logbook caption carries the server day.
    tick(w, {4, 2, 1, 0});
    QTest::mouseClick(w->runButton(0), Qt::LeftButton);
    // On the print button the two summaries are still only shown, while the other two are printed
    // directly.
    QCOMPARE(shownCaptions(reports),
             QStringList({"Daily Summary Of Discharges", "Daily Summary Of Services",
                          "Daily Admission Logbook (printed)",
                          "Daily Laboratory Examination Logbook: 03/15/2012 (printed)"}));
}

void BatchWindowsTest::failureInTheMiddleStopsAndKeepsTheWindow_data() {
    QTest::addColumn<QString>("failingCall");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QStringList>("captions");
    // Two ways for box 2 to fail: its template fails to open on View, or its show fails on Print;
    // either way only box 0 was shown before it.
    QTest::newRow("missing admission logbook, View")
        << "OpenReport" << 1
        << "The template /opt/pelmar/REPORTS/DailyAdmissionLogbook.rpt does not exist."
        << QStringList{"Daily Summary Of Discharges"};
    QTest::newRow("Print without a printer")
        << "ShowReport" << 0 << "No printer is installed. Add a printer, then print again."
        << QStringList{"Daily Summary Of Discharges"};
}

// Box 2 fails after box 0 has been shown; boxes 3 and 8 never run.
void BatchWindowsTest::failureInTheMiddleStopsAndKeepsTheWindow() {
    QFETCH(QString, failingCall);
    QFETCH(int, button);
    QFETCH(QString, description);
    QFETCH(QStringList, captions);
    RecordingStatements db;
    FailingAt reports;
    // Matches the admission logbook, the template that box 2 opens.
    reports.templateSuffix = "\\DailyAdmissionLogbook.rpt";
    reports.call = failingCall;
    reports.description = description;
    auto* w = ReportDialog::open<FrmEndOfDay>();
    tick(w, {8, 3, 2, 0});
    MessageBoxSeen seen;
    // The message box raised by the failure is answered with OK, and its title and text are kept
    // in seen.
    answerMessageBox("OK", &seen);
    QTest::mouseClick(w->runButton(button), Qt::LeftButton);
    QVERIFY(seen.shown);
    QCOMPARE(seen.text, description);
    QCOMPARE(seen.title, QString("Pelmar - Reports"));
    QCOMPARE(shownCaptions(reports), captions);
    // Box 0 plus box 2 gives two opens when the show fails; a failed open leaves only box 0's
    // record.
    QCOMPARE(reports.opened.size(), failingCall == "OpenReport" ? 1 : 2);
    QVERIFY(w->isVisible());
    // The ticks survive the failure, so the same selection can be run again.
    QCOMPARE(w->TickedCount(), qint16(4));
    // The progress window is closed even though the run stopped partway.
    QVERIFY(!reports.progressWindowOpen);
    QCOMPARE(QApplication::overrideCursor(), nullptr);

    // Once the cause is mended the same ticks run to the end and close it.
    reports.call.clear();
    reports.clear();
    QPointer<FrmEndOfDay> alive(w);
    // Called directly with the same button index; all four ticked boxes now show and the window is
    // destroyed.
    w->cmdOK_Click(button);
    QCOMPARE(reports.shown.size(), 4);
    QTRY_VERIFY(!alive);
}

void BatchWindowsTest::nothingTickedClosesWithoutRunning() {
    RecordingStatements db;
    RecordingReports reports;
    for (int round = 0; round < 2; ++round) {
        // The cast gives both ternary branches the common BatchWindow type.
        BatchWindow* w = round == 0 ? static_cast<BatchWindow*>(ReportDialog::open<FrmEndOfDay>())
                                    : ReportDialog::open<FrmReportBeforeEOM>();
        QPointer<BatchWindow> alive(w);
        if (round == 1)
            tick(w, {0}); // the account status box runs nothing
        // View with nothing runnable still closes the window.
        w->cmdOK_Click(1);
        QTRY_VERIFY(!alive);
    }
    // In both rounds not one statement ran and no report call was made.
    QVERIFY(db.statements.isEmpty());
    QVERIFY(reports.calls.isEmpty());
}

void BatchWindowsTest::beforeEomRunsStatementsTwiceAndModal() {
    RecordingStatements db;
    RecordingReports reports;
    auto* w = ReportDialog::open<FrmReportBeforeEOM>();
    // A start in February of a leap year makes the range end on the 29th, as the statements show.
    w->picker()->setDate(QDate(2012, 2, 1));
    // Clicked out of order, yet the transcript below follows a fixed order.
    tick(w, {4, 2, 3, 1});
    QTest::mouseClick(w->runButton(0), Qt::LeftButton);
    const QString aging = "REPORTS..sp_BILLING_RepAgingRecompute '02/01/2012', '02/29/2012'";
    const QString payable =
        "REPORTS..sp_BILLING_RepAgingPayableRecompute '02/01/2012', '02/29/2012'";
    // Each report's recompute runs before the report is opened.
    QCOMPARE(
        transcript(db, reports, kFolder),
        aging +
            "\n"
            "open \\Aging.rpt on REPORTS [02/01/2012|02/29/2012|12 Harbour Road]\n"
            "show \"Aging\" tree=1 print=1 modal=1\n" +
            aging +
            "\n"
            "open \\AgingComputation.rpt on REPORTS [02/01/2012|02/29/2012|12 Harbour Road]\n"
            "subreport Company on REPORTS [02/01/2012|02/29/2012|12 Harbour Road]\n"
            "subreport Classification on REPORTS [02/01/2012|02/29/2012]\n"
            "show \"Aging\" tree=0 print=1 modal=1\n" +
            payable +
            "\n"
            "open \\PayableDetail.rpt on REPORTS [02/01/2012|02/29/2012|12 Harbour Road]\n"
            "show \"Payable Aging\" tree=1 print=1 modal=1\n" +
            payable +
            "\n"
            "open \\PayableComputation.rpt on REPORTS [02/01/2012|02/29/2012|12 Harbour Road]\n"
            "subreport Company on REPORTS [02/01/2012|02/29/2012|12 Harbour Road]\n"
            "subreport Classification on REPORTS [02/01/2012|02/29/2012]\n"
            "show \"Payable Aging\" tree=0 print=1 modal=1");
}

void BatchWindowsTest::afterEomOrderAndBoxEight() {
    RecordingStatements db;
    RecordingReports reports;
    auto* w = ReportDialog::open<FrmReportAfterEOM>();
    // Box 8 is disabled, but the select all below still ticks it.
    QVERIFY(!w->box(8)->isEnabled());
    w->picker()->setDate(QDate(2012, 2, 1));
    w->cmdSelectAll_Click();
    QVERIFY(w->box(8)->isChecked());
    QTest::mouseClick(w->runButton(1), Qt::LeftButton);
    // View mode, so no caption is marked printed; month captions use the short month name, a comma
    // and the year.
    QCOMPARE(shownCaptions(reports),
             QStringList({"Monthly Laboratory Summary Report: Feb,2012",
                          "Monthly X-Ray Summary Report: Feb,2012",
                          "Monthly Ultrasound Summary Report: Feb,2012",
                          "Monthly Operating Room Summary Report: Feb,2012",
                          "Monthly Physical Therapy Summary Report: Feb,2012",
                          "Monthly RTS Summary Report: Feb,2012",
                          "Monthly CT Scan Summary Report: Feb,2012",
                          "Monthly Delivery Room Summary Report: Feb,2012",
                          "Monthly Apparatus Report: Feb,2012", "Aging Analysis Report",
                          "Aging Analysis Report", "Payable Aging Analysis Report",
                          "Payable Aging Analysis Report", "A/R General Ledger Entries",
                          "A/R General Ledger Entries", "Breakdown Of Departmental Revenue",
                          "Monthly Hemodialysis Summary Report: Feb,2012"}));
    QStringList templates;
    for (const auto& o : reports.opened) {
        // Every opened report takes the month's first and last day as its first two parameters.
        QCOMPARE(o.parameterValues.mid(0, 2), QVariantList({"02/01/2012", "02/29/2012"}));
        templates << o.templatePath.mid(kFolder.size());
    }
    // Box 8 is ticked, yet no package-deal laboratory template is opened.
    QVERIFY(!templates.contains("\\MonthLaboratoryPackageDeal.rpt"));
    // The first nine templates are the nine monthly summaries captioned above; the remaining eight
    // follow in this order.
    QCOMPARE(
        templates.mid(9),
        QStringList({"\\Aging.rpt", "\\AgingComputation.rpt", "\\PayableDetail.rpt",
                     "\\PayableComputation.rpt", "\\MonthlyEntriesGL.rpt", "\\MonthlySummaryGL.rpt",
                     "\\BreakdownOfDepartmentalRevenue.rpt", "\\rptMonthlyReport.rpt"}));
    // Each aging recompute runs once per report of its pair, so twice each.
    QCOMPARE(db.statements.filter("sp_BILLING_RepAgingRecompute").size(), 2);
    QCOMPARE(db.statements.filter("sp_BILLING_RepAgingPayableRecompute").size(), 2);
    // Exactly one monthly recompute statement carries the 'AP', 'Y' pair.
    QCOMPARE(db.statements.filter("'AP', 'Y'").size(), 1);
    // The breakdown's summary carries the hospital's name.
    const auto summary = reports.subreports.last();
    QCOMPARE(summary.subreportName, QString("Summary"));
    QCOMPARE(summary.databaseName, QString("Reports"));
    QCOMPARE(joinedValues(summary.parameterValues),
             QString("02/01/2012|02/29/2012|A|12 Harbour Road|Harbour General"));
    // The ledger reports read the receivables ledger, the address after it.
    for (const auto& o : reports.opened.mid(13, 3))
        QCOMPARE(joinedValues(o.parameterValues),
                 QString("02/01/2012|02/29/2012|A|12 Harbour Road"));
    // View never shows modally or prints, unlike the print run of the before-month-end window.
    for (const auto& s : reports.shown)
        QVERIFY(!s.modal && !s.directPrint);
}

void BatchWindowsTest::yearEndOrderAndYear() {
    RecordingStatements db;
    RecordingReports reports;
    auto* w = ReportDialog::open<FrmReportYearEnd>();
    w->picker()->setDate(QDate(2011, 3, 15));
    // Clicked out of order; the statement order below need not follow the clicks.
    tick(w, {8, 6});
    QTest::mouseClick(w->runButton(0), Qt::LeftButton);
    // 2011 is before the server's year: the whole of it.
    QCOMPARE(db.statements,
             QStringList({"Reports..sp_Rep_MonthlyREcompute '12/01/2011', '12/31/2011', 'AP', 'Y'",
                          "Reports..sp_Rep_MonthlyREcompute '12/01/2011', '12/31/2011', 'DR', "
                          "'N'"}));
    QCOMPARE(shownCaptions(reports),
             QStringList({"Year End Apparatus Report: Dec,2011 (printed)",
                          "Year End Delivery Summary Report: Dec,2011 (printed)"}));
    // The apparatus report reads the rows of its own flag, as the Year End
    // Apparatus dialog's does.
    QCOMPARE(
        joinedValues(reports.opened[0].parameterValues),
        QString("2011|AP|12 Harbour Road|Year End Apparatus Report|12/31/2011|Y|December 2011"));
    // The delivery report binds the same seven fields with the 'N' flag.
    QCOMPARE(joinedValues(reports.opened[1].parameterValues),
             QString("2011|DR|12 Harbour Road|Year End Delivery Summary Report|12/31/2011|N|"
                     "December 2011"));
}

// In January the year just closed is whole; the new one runs to January's end.
void BatchWindowsTest::yearEndInJanuary() {
    // Early January, so the current year holds only January.
    session().ServerDate = QDateTime(QDate(2027, 1, 4), QTime(8, 0));
    RecordingStatements db;
    RecordingReports reports;
    auto* w = ReportDialog::open<FrmReportYearEnd>();
    // The picker defaults to the server day.
    QCOMPARE(w->picker()->date(), QDate(2027, 1, 4));
    tick(w, {0});
    QPointer<BatchWindow> first(w);
    // For the current year the range is January only, and the last parameter is the end date
    // itself rather than a month label.
    QTest::mouseClick(w->runButton(1), Qt::LeftButton);
    // The first window must be destroyed before the second opens, so the recorded statements and
    // opens come in run order.
    QTRY_VERIFY(!first);
    w = ReportDialog::open<FrmReportYearEnd>();
    // A day in the year before the server's gives the whole year, as in yearEndOrderAndYear.
    w->picker()->setDate(QDate(2026, 1, 4));
    tick(w, {0});
    QTest::mouseClick(w->runButton(1), Qt::LeftButton);
    QCOMPARE(db.statements,
             QStringList({"Reports..sp_Rep_MonthlyREcompute '01/01/2027', '01/31/2027', 'LB', 'N'",
                          "Reports..sp_Rep_MonthlyREcompute '12/01/2026', '12/31/2026', 'LB', "
                          "'N'"}));
    QCOMPARE(joinedValues(reports.opened[0].parameterValues),
             QString("2027|LB|12 Harbour Road|Year End Laboratory Summary Report|01/31/2027|N|"
                     "01/31/2027"));
    QCOMPARE(joinedValues(reports.opened[1].parameterValues),
             QString("2026|LB|12 Harbour Road|Year End Laboratory Summary Report|12/31/2026|N|"
                     "December 2026"));
}

// Qt Test's main creates the application object and runs every private slot in declaration order.
QTEST_MAIN(BatchWindowsTest)
#include "tst_batchwindows.moc"
