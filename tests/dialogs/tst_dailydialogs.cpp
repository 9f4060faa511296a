/*
 * Exercises the daily report dialogs with nothing reaching a database or a real report:
 * RecordingStatements records each statement and answers chosen ones with canned rows, and
 * RecordingReports records each report opened, shown or exported. A test opens a dialog from a
 * menu item or directly by report type, clicks through it, and compares `transcript`, the text of
 * those records, with the expected run. `init` sets the session's folder, address, company and
 * server date before every test, and `cleanup` closes leftover dialogs and drops the current
 * report after it, so rows never see each other's state. The server date of 03/15/2012 is the
 * source of every default date, maximum date and dated file name checked below.
 */
#include "RecordingReports.h"
#include "RecordingStatements.h"
#include "Transcript.h"
#include "UiDriver.h"
#include "dialogs/daily/FrmAuditTrail.h"
#include "dialogs/daily/FrmReportDate.h"
#include "dialogs/daily/FrmReportDateOthers.h"
#include "engine/Report.h"
#include "platform/SessionContext.h"
#include "reporting/DailySummaries.h"
#include "shell/Dispatcher.h"
#include "shell/ReportDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace pelmar;
using namespace pelmar::test;

namespace {

// The reports folder put into the session; it is also given to `transcript`, so expected lines
// show templates as "\name.rpt" after it.
const QString kFolder = "/opt/pelmar\\REPORTS";
// Both totals statements the summaries run, sp_Rep_GetComputedInPatients and
// sp_Rep_GetComputedOutPatients, begin with this text, so one answer serves either kind.
const QString kTotals = "Reports..sp_Rep_GetComputed";

// One row of the six totals in the order the procedure names them: patient, hospital and
// professional charge, then the same three cash totals. The report gets them paired with cash
// first: {9, 2500.25, 400, 7, 1500.5, 300} becomes 7|9|1500.5|2500.25|300|400.
RecordSet totalsRow(const QVariantList& row) {
    return rowSet({"TotalPatientCharge", "TotalHospCharge", "TotalProfCharge", "TotalPatientCash",
                   "TotalHospCash", "TotalProfCash"},
                  {row});
}

// Menu items open their dialog without returning it, so it is found as the first visible top-level
// widget of that class; null when none is showing.
template <class Dialog> Dialog* visible() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<Dialog*>(w); d && d->isVisible())
            return d;
    }
    return nullptr;
}

} // namespace

// Each `_data` slot fills the rows for the slot of the same name, which QtTest runs once per row
// with `init` before and `cleanup` after.
class DailyDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void reportDateRows_data();
    void reportDateRows();
    void summaryTotals_data();
    void summaryTotals();
    void patientTotalOutOfRangeIsRefused();
    void reportDateFailureKeepsTheDialog();
    void cancelRunsNothing();
    void cashCollection_data();
    void cashCollection();
    void cashCollectionBoxesAndForeignReportType();
    void auditTrail_data();
    void auditTrail();
    void auditTrailMonthly_data();
    void auditTrailMonthly();
};

// Done once, before any menu item is opened, so `OpenMenuItem` and `ReportDialog::open` can create
// the daily dialogs.
void DailyDialogsTest::initTestCase() {
    registerReportDialogs();
}

// Reset before each test because some rows change dialogs that read these values; the address
// reaches nearly every parameter list, and the date is each picker's default.
void DailyDialogsTest::init() {
    session().ReportsFolder = kFolder;
    session().CompanyAddress = "12 Harbour Road";
    session().CompanyName = "Harbour General";
    session().ServerDate = QDateTime(QDate(2012, 3, 15), QTime(9, 30));
}

// Failure tests leave their dialog visible on purpose, so it is closed here. `qWait(0)` lets the
// queued close events run before the next test looks for visible dialogs, and the current report
// is dropped so no later test sees it.
void DailyDialogsTest::cleanup() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<ReportDialog*>(w))
            w->close();
    }
    QTest::qWait(0);
    session().CurrentReport.reset();
}

void DailyDialogsTest::reportDateRows_data() {
    QTest::addColumn<int>("item"); // menu item of "End of Day (Others)", or -1
    QTest::addColumn<QString>("reportType");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("exportFile");

    // The expected export path is this fixed common desktop whatever the platform: the caption
    // without its ": date" part, followed by the date with dashes.
    const QString desktop = "C:\\Documents and Settings\\All Users\\Desktop\\";
    // Discharges are prepared first: dump, recompute, then read the totals. The nine values are
    // the date twice, the address and the six totals from `reportDateRows`' answer, cash before
    // charge.
    QTest::newRow("0 discharges summary, prepared first")
        << 0 << "0"
        << "Daily Summary of Discharges"
        << "progress on\n"
           "Reports..sp_Rep_DumpDailySummaryOfDischarges  '03/15/2012'\n"
           "Reports..sp_RepRecomputeExtensionInPatient  '03/15/2012'\n"
           "Reports..sp_Rep_GetComputedInPatients '03/15/2012'\n"
           "open \\rptDailySummaryOfDischargesColumns.rpt on Reports [03/15/2012|03/15/2012|"
           "12 Harbour Road|7|9|1500.5|2500.25|300|400]\n"
           "show \"Daily Summary Of Discharges\" tree=0 print=0 modal=0\n"
           "progress off"
        << desktop + "Daily Summary Of Discharges 03-15-2012.xls";
    // Type 1 has no menu item, so the dialog is opened by type and keeps its design caption. Its
    // parameter list ends with an empty fourth value.
    QTest::newRow("1 company accounts, design caption")
        << -1 << "1"
        << "Report Date Entry"
        << "progress on\n"
           "open \\DailyIncomeReport.rpt on Reports [03/15/2012|03/15/2012|12 Harbour Road|]\n"
           "show \"Daily Summary Of Discharges Company Account\" tree=0 print=0 modal=0\n"
           "progress off"
        << desktop + "Daily Summary Of Discharges Company Account 03-15-2012.xls";
    // Services follow the discharges pattern with the out-patient procedures and the same six
    // totals.
    QTest::newRow("2 services summary")
        << 2 << "2"
        << "Daily Summary of Services"
        << "progress on\n"
           "Reports..sp_Rep_DumpDailySummaryOfServices  '03/15/2012'\n"
           "Reports..sp_RepRecomputeExtensionOutPatient  '03/15/2012'\n"
           "Reports..sp_Rep_GetComputedOutPatients '03/15/2012'\n"
           "open \\rptDailySummaryOfServices.rpt on Reports [03/15/2012|03/15/2012|"
           "12 Harbour Road|7|9|1500.5|2500.25|300|400]\n"
           "show \"Daily Summary Of Services\" tree=0 print=0 modal=0\n"
           "progress off"
        << desktop + "Daily Summary Of Services 03-15-2012.xls";
    // The logbook runs no statements and no progress window and gets the date as its only value.
    QTest::newRow("3 admission logbook, one value")
        << 3 << "3"
        << "Daily Admission Logbook"
        << "open \\DailyAdmissionLogbook.rpt on Reports [03/15/2012]\n"
           "show \"Daily Admission Logbook\" tree=0 print=0 modal=0"
        << desktop + "Daily Admission Logbook 03-15-2012.xls";
    QTest::newRow("4 OPD logbook, date twice")
        << 4 << "4"
        << "Daily OPD Registration Logbook"
        << "open \\rptDailyOPDLogBook.rpt on Reports [03/15/2012|12 Harbour Road|03/15/2012]\n"
           "show \"Daily OPD Registration LogBook: 03/15/2012\" tree=0 print=0 modal=0"
        << desktop + "Daily OPD Registration LogBook 03-15-2012.xls";
    // Type 5 only sets the caption; clicking runs nothing and opens no report.
    QTest::newRow("5 audit trail caption only") << -1 << "5"
                                                << "Daily Transactions Audit Trail"
                                                << ""
                                                << "";
    QTest::newRow("6 adjustments")
        << -1 << "6"
        << "Daily Adjustments Report"
        << "open \\DailyAdjustment.rpt on Reports [03/15/2012|12 Harbour Road]\n"
           "show \"Daily Adjustment Report\" tree=0 print=0 modal=0"
        << desktop + "Daily Adjustment Report 03-15-2012.xls";
    QTest::newRow("7 payment summary")
        << 7 << "7"
        << "Payment Summary Report"
        << "open \\PaymentSummary.rpt on Reports [03/15/2012|12 Harbour Road]\n"
           "show \"Payment Summary Report: 03/15/2012\" tree=0 print=0 modal=0"
        << desktop + "Payment Summary Report 03-15-2012.xls";
    // The only type here whose report is opened on BILLING instead of Reports.
    QTest::newRow("8 cash collection summary on BILLING")
        << -1 << "8"
        << "Report Date Entry"
        << "open \\DailyDepartmentalCollection.rpt on BILLING [03/15/2012|03/15/2012|"
           "12 Harbour Road]\n"
           "show \"CASH Collection Summary: 03/15/2012\" tree=0 print=0 modal=0"
        << desktop + "CASH Collection Summary 03-15-2012.xls";
    // An unrecognised type keeps the design caption and runs nothing at all.
    QTest::newRow("unknown value") << -1 << "9"
                                   << "Report Date Entry"
                                   << ""
                                   << "";
}

// The run is fixed by the dialog type alone: the menu path and the direct path must give the same
// transcript. The dialog closes itself only after the run, and the busy cursor must be gone
// afterwards.
void DailyDialogsTest::reportDateRows() {
    QFETCH(int, item);
    QFETCH(QString, reportType);
    QFETCH(QString, caption);
    QFETCH(QString, expected);
    QFETCH(QString, exportFile);
    RecordingStatements db;
    // The totals answer every row would read; rows without a summary never ask for it.
    db.answer(kTotals, totalsRow({9, 2500.25, 400.0, 7, 1500.5, 300.0}));
    RecordingReports reports;
    FrmReportDateOthers* dialog = nullptr;
    // A menu item opens its dialog without returning it, so it is looked up among the visible
    // windows.
    if (item >= 0) {
        OpenMenuItem(0, item);
        dialog = visible<FrmReportDateOthers>();
    } else {
        dialog = ReportDialog::open<FrmReportDateOthers>(reportType);
    }
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), caption);
    QPointer<FrmReportDateOthers> alive(dialog);
    QTest::mouseClick(dialog->button(0), Qt::LeftButton);
    QCOMPARE(transcript(db, reports, kFolder), expected);
    // QPointer becomes null once the dialog is destroyed; QTRY waits for the event loop to get
    // there.
    QTRY_VERIFY(!alive);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // With no export file expected, no report may have been opened, and there would be no export
    // options to inspect.
    if (exportFile.isEmpty()) {
        QVERIFY(reports.opened.isEmpty());
        return;
    }
    // Destination and format are compared as the numbers the dialog sets on the opened report's
    // export options.
    const engine::ExportOptions* options = reports.exportOptions();
    QCOMPARE(options->exportFileName(), exportFile);
    QCOMPARE(options->exportDestination(), 1);
    QCOMPARE(options->exportFormat(), 29);
}

void DailyDialogsTest::summaryTotals_data() {
    QTest::addColumn<RecordSet>("rows");
    QTest::addColumn<QString>("values");
    // An empty result gives six zeros after the date, date and address, rather than a failure.
    QTest::newRow("no computed rows: six zeros")
        << rowSet({"TotalPatientCharge"}, {})
        << "03/15/2012|03/15/2012|12 Harbour Road|0|0|0|0|0|0";
    // A null hospital cash becomes 0 in its place: 3 (patient cash), 4 (patient charge), 0, 100.5,
    // 10, 20.
    QTest::newRow("null hospital cash only")
        << totalsRow({4, 100.5, 20.0, 3, QVariant(), 10.0})
        << "03/15/2012|03/15/2012|12 Harbour Road|3|4|0|100.5|10|20";
    // Only the first row is read; the second row's hundreds never reach the report.
    QTest::newRow("only the first row counts")
        << rowSet({"TotalPatientCharge", "TotalHospCharge", "TotalProfCharge", "TotalPatientCash",
                   "TotalHospCash", "TotalProfCash"},
                  {{1, 2.0, 3.0, 4, 5.0, 6.0}, {100, 200.0, 300.0, 400, 500.0, 600.0}})
        << "03/15/2012|03/15/2012|12 Harbour Road|4|1|5|2|6|3";
    // The 16-bit extremes are accepted as they are; one step past them is refused in
    // `patientTotalOutOfRangeIsRefused`.
    QTest::newRow("16-bit limits pass")
        << totalsRow({32767, 0.0, 0.0, -32768, 0.0, 0.0})
        << "03/15/2012|03/15/2012|12 Harbour Road|-32768|32767|0|0|0|0";
}

// The services run of the batch: no preparation, cash before charge.
void DailyDialogsTest::summaryTotals() {
    QFETCH(RecordSet, rows);
    QFETCH(QString, values);
    RecordingStatements db;
    db.answer(kTotals, rows);
    RecordingReports reports;
    // With preparation off, the dump statement is skipped and only the recompute and the read run.
    RunDailySummary(DailySummaryKind::Services, "03/15/2012", false);
    QCOMPARE(db.statements,
             QStringList({"Reports..sp_RepRecomputeExtensionOutPatient  '03/15/2012'",
                          "Reports..sp_Rep_GetComputedOutPatients '03/15/2012'"}));
    QCOMPARE(reports.opened.size(), 1);
    QCOMPARE(joinedValues(reports.opened[0].parameterValues), values);
    // Exactly nine values, and the fourth, the patient cash total, is passed as a 16-bit Short,
    // not an int.
    QCOMPARE(reports.opened[0].parameterValues.size(), 9);
    QCOMPARE(reports.opened[0].parameterValues[3].metaType().id(), QMetaType::Short);
}

// A patient total outside the 16-bit range stops the run before any report opens: first a charge
// of 32768, then a cash of -40000. The message names the field and its value, no progress window
// stays open, and the dialog stays for another try.
void DailyDialogsTest::patientTotalOutOfRangeIsRefused() {
    for (const QVariantList& row : {QVariantList{32768, 0.0, 0.0, 1, 0.0, 0.0},
                                    QVariantList{1, 0.0, 0.0, -40000, 0.0, 0.0}}) {
        RecordingStatements db;
        db.answer(kTotals, totalsRow(row));
        RecordingReports reports;
        auto* dialog = ReportDialog::open<FrmReportDateOthers>(QString("0"));
        // The message box is modal, so the answer is arranged before the click that shows it.
        MessageBoxSeen seen;
        answerMessageBox("OK", &seen);
        dialog->cmdOptions_Click(0);
        QVERIFY(seen.shown);
        // The first value of the row tells which of the two totals is the bad one and so which
        // message to expect.
        QVERIFY2(seen.text.contains(row[0].toInt() == 32768 ? "TotalPatientCharge is 32768"
                                                            : "TotalPatientCash is -40000"),
                 qPrintable(seen.text));
        QVERIFY(reports.opened.isEmpty());
        QVERIFY(!reports.progressWindowOpen);
        QVERIFY(dialog->isVisible());
        // Closed inside the loop so the second pass starts with no dialog of the first one still
        // open.
        dialog->close();
        QTest::qWait(0);
    }
}

// A failing OpenReport reaches the user as its own text, unchanged; the dialog stays, and both the
// progress window and the busy cursor are undone.
void DailyDialogsTest::reportDateFailureKeepsTheDialog() {
    RecordingStatements db;
    RecordingReports reports;
    reports.failNext("OpenReport", "The template /x\\DailyIncomeReport.rpt does not exist.");
    auto* dialog = ReportDialog::open<FrmReportDateOthers>(QString("1"));
    MessageBoxSeen seen;
    answerMessageBox("OK", &seen);
    dialog->cmdOptions_Click(0);
    QCOMPARE(seen.text, QString("The template /x\\DailyIncomeReport.rpt does not exist."));
    QVERIFY(dialog->isVisible());
    QVERIFY(!reports.progressWindowOpen);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// Cancel, on the button or by Enter, closes the dialog without a single statement or report call.
void DailyDialogsTest::cancelRunsNothing() {
    RecordingStatements db;
    RecordingReports reports;
    OpenMenuItem(0, 0);
    auto* dialog = visible<FrmReportDateOthers>();
    QPointer<FrmReportDateOthers> alive(dialog);
    QTest::mouseClick(dialog->button(1), Qt::LeftButton);
    QTRY_VERIFY(!alive);
    auto* cash = ReportDialog::open<FrmReportDate>(QString("Cash Collection Report"));
    QPointer<FrmReportDate> cashAlive(cash);
    QTest::keyClick(cash, Qt::Key_Return); // Enter is Cancel here
    QTRY_VERIFY(!cashAlive);
    QVERIFY(db.statements.isEmpty());
    QVERIFY(reports.calls.isEmpty());
}

// Section 0 (hospital) opens the departmental summary with a last value of 0; section 1 with
// Detailed opens the cash collection template with 1.
void DailyDialogsTest::cashCollection_data() {
    QTest::addColumn<int>("section");
    QTest::addColumn<bool>("detailed");
    QTest::addColumn<bool>("summary");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QString>("expected");
    QTest::newRow("hospital summary, as loaded")
        << 0 << false << true << QDate(2012, 3, 1) << QDate(2012, 3, 15)
        << "open \\DailyDepartmentalCollection.rpt on BILLING [03/01/2012|03/15/2012|"
           "12 Harbour Road|0]\n"
           "show \"Daily CASH Collection: 03/01/2012 - 03/15/2012\" tree=0 print=0 modal=0";
    QTest::newRow("multi diagnostic detailed")
        << 1 << true << false << QDate(2012, 3, 1) << QDate(2012, 3, 15)
        << "open \\DailyCashCollection.rpt on BILLING [03/01/2012|03/15/2012|12 Harbour Road|1]\n"
           "show \"Daily CASH Collection: 03/01/2012 - 03/15/2012\" tree=0 print=0 modal=0";
    // With both boxes clear the summary template is used, and a start after the end is passed
    // through without being swapped.
    QTest::newRow("neither box: the summary; backwards period passed as picked")
        << 0 << false << false << QDate(2012, 3, 15) << QDate(2012, 3, 1)
        << "open \\DailyDepartmentalCollection.rpt on BILLING [03/15/2012|03/01/2012|"
           "12 Harbour Road|0]\n"
           "show \"Daily CASH Collection: 03/15/2012 - 03/01/2012\" tree=0 print=0 modal=0";
}

// The cash collection dialog limits its start to the server date and defaults its end to it.
void DailyDialogsTest::cashCollection() {
    QFETCH(int, section);
    QFETCH(bool, detailed);
    QFETCH(bool, summary);
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(QString, expected);
    RecordingStatements db;
    RecordingReports reports;
    OpenMenuItem(0, 8);
    auto* dialog = visible<FrmReportDate>();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QString("Cash Collection Report"));
    QCOMPARE(dialog->startPicker()->maximumDate(), QDate(2012, 3, 15));
    QCOMPARE(dialog->endPicker()->date(), QDate(2012, 3, 15));
    QPointer<FrmReportDate> alive(dialog);
    if (section == 1)
        QTest::mouseClick(dialog->section(1), Qt::LeftButton);
    if (detailed)
        QTest::mouseClick(dialog->option(0), Qt::LeftButton); // unticks Summary
    // Ticking Detailed may already have cleared Summary, so it is clicked only while still ticked;
    // a blind click would tick it back.
    if (!summary && dialog->option(1)->isChecked())
        QTest::mouseClick(dialog->option(1), Qt::LeftButton);
    QCOMPARE(dialog->option(0)->isChecked(), detailed);
    QCOMPARE(dialog->option(1)->isChecked(), summary);
    dialog->startPicker()->setDate(start);
    dialog->endPicker()->setDate(end);
    QTest::mouseClick(dialog->button(0), Qt::LeftButton);
    QCOMPARE(transcript(db, reports, kFolder), expected);
    // The section value, the fourth parameter, is passed as a 16-bit Short.
    QCOMPARE(reports.opened[0].parameterValues[3].metaType().id(), QMetaType::Short);
    QTRY_VERIFY(!alive);
}

// The two options exclude each other: ticking Summary clears Detailed. The report type is matched
// in any letter case.
void DailyDialogsTest::cashCollectionBoxesAndForeignReportType() {
    RecordingStatements db;
    RecordingReports reports;
    auto* dialog = ReportDialog::open<FrmReportDate>(QString("cash collection report"));
    QTest::mouseClick(dialog->option(0), Qt::LeftButton);
    QTest::mouseClick(dialog->option(1), Qt::LeftButton);
    QVERIFY(!dialog->option(0)->isChecked());
    QVERIFY(dialog->option(1)->isChecked());
    QPointer<FrmReportDate> alive(dialog);
    dialog->cmdOptions_Click(0); // any letter case runs
    QCOMPARE(reports.shown.size(), 1);
    QTRY_VERIFY(!alive);

    // A type other than the cash collection report runs nothing: the count is still the first
    // run's single report, and the dialog stays until Cancel (button 1).
    dialog = ReportDialog::open<FrmReportDate>(QString("Cash Report"));
    dialog->cmdOptions_Click(0);
    QCOMPARE(reports.opened.size(), 1);
    QVERIFY(dialog->isVisible());
    alive = dialog;
    dialog->cmdOptions_Click(1);
    QTRY_VERIFY(!alive);
}

// Patient type 0, 1 and 2 pass I, O and A. Each ticked report runs under its own progress window
// in box order, and only the detail report adds two subreports and shows its group tree.
void DailyDialogsTest::auditTrail_data() {
    QTest::addColumn<int>("patientType");
    QTest::addColumn<QList<bool>>("ticks"); // detail, A/R, G/L
    QTest::addColumn<QString>("expected");
    QTest::newRow("all three, in-patients")
        << 0 << QList<bool>{true, true, true}
        << "progress on\n"
           "open \\DailyAuditTrail.rpt on Reports [03/15/2012|I|12 Harbour Road]\n"
           "subreport Summary on REPORTS [03/15/2012|I]\n"
           "subreport Doctors on REPORTS [03/15/2012|I]\n"
           "show \"Daily Audit Trail - Detail\" tree=1 print=0 modal=0\n"
           "progress off\n"
           "progress on\n"
           "open \\DailyAuditSummaryByAR.rpt on Reports [03/15/2012|I|12 Harbour Road]\n"
           "show \"Daily Audit Trail - Summary by AR\" tree=0 print=0 modal=0\n"
           "progress off\n"
           "progress on\n"
           "open \\DailyAuditSummaryByGL.rpt on Reports [03/15/2012|I|12 Harbour Road]\n"
           "show \"Daily Audit Trail - Summary by GL\" tree=0 print=0 modal=0\n"
           "progress off";
    QTest::newRow("G/L only, all patients")
        << 2 << QList<bool>{false, false, true}
        << "progress on\n"
           "open \\DailyAuditSummaryByGL.rpt on Reports [03/15/2012|A|12 Harbour Road]\n"
           "show \"Daily Audit Trail - Summary by GL\" tree=0 print=0 modal=0\n"
           "progress off";
    QTest::newRow("A/R only, out-patients")
        << 1 << QList<bool>{false, true, false}
        << "progress on\n"
           "open \\DailyAuditSummaryByAR.rpt on Reports [03/15/2012|O|12 Harbour Road]\n"
           "show \"Daily Audit Trail - Summary by AR\" tree=0 print=0 modal=0\n"
           "progress off";
    QTest::newRow("nothing ticked") << 0 << QList<bool>{false, false, false} << "";
}

// The audit dialog starts with all three boxes and the first patient type ticked, dated on the
// server date.
void DailyDialogsTest::auditTrail() {
    QFETCH(int, patientType);
    QFETCH(QList<bool>, ticks);
    QFETCH(QString, expected);
    RecordingStatements db;
    RecordingReports reports;
    OpenMenuItem(0, 5);
    auto* dialog = visible<FrmAuditTrail>();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QString("Audit Trail"));
    QVERIFY(dialog->detail()->isChecked() && dialog->sumAR()->isChecked() &&
            dialog->sumGL()->isChecked() && dialog->patientType(0)->isChecked());
    QCOMPARE(dialog->picker()->date(), QDate(2012, 3, 15));
    QPointer<FrmAuditTrail> alive(dialog);
    dialog->patientType(patientType)->setChecked(true);
    dialog->detail()->setChecked(ticks[0]);
    dialog->sumAR()->setChecked(ticks[1]);
    dialog->sumGL()->setChecked(ticks[2]);
    QTest::mouseClick(dialog->viewButton(), Qt::LeftButton);
    QCOMPARE(transcript(db, reports, kFolder), expected);
    QTRY_VERIFY(!alive);
}

// Any day of a month picks the whole month: 02/17/2012 gives 02/01/2012 to 02/29/2012, since 2012
// is a leap year. Templates run in the box order below, and the breakdown adds a Doctors
// subreport.
void DailyDialogsTest::auditTrailMonthly_data() {
    QTest::addColumn<QList<bool>>("ticks"); // detail, per GL, per A/R, breakdown (top to bottom)
    QTest::addColumn<QString>("expected");
    QTest::newRow("all four, February 2012")
        << QList<bool>{true, true, true, true}
        << "progress on\n"
           "open \\MonthlyEntriesGL.rpt on Reports [02/01/2012|02/29/2012|A|12 Harbour Road]\n"
           "show \"A/R General Ledger Entries - Detail\" tree=0 print=0 modal=0\n"
           "progress off\n"
           "progress on\n"
           "open \\MonthlySummaryGL.rpt on Reports [02/01/2012|02/29/2012|A|12 Harbour Road]\n"
           "show \"A/R General Ledger Entries - Summary by A/R\" tree=0 print=0 modal=0\n"
           "progress off\n"
           "progress on\n"
           "open \\MonthlySummaryARLedger.rpt on Reports [02/01/2012|02/29/2012|A|"
           "12 Harbour Road]\n"
           "show \"A/R General Ledger Entries - Summany by GL\" tree=1 print=0 modal=0\n"
           "progress off\n"
           "progress on\n"
           "open \\BreakdownOfDepartmentalRevenue.rpt on Reports [02/01/2012|02/29/2012|A|"
           "12 Harbour Road]\n"
           "subreport Doctors on Reports [02/01/2012|02/29/2012|A]\n"
           "show \"Breakdown Of Departmental Revenue\" tree=1 print=0 modal=0\n"
           "progress off";
    QTest::newRow("per A/R box opens the GL summary template")
        << QList<bool>{false, false, true, false}
        << "progress on\n"
           "open \\MonthlySummaryGL.rpt on Reports [02/01/2012|02/29/2012|A|12 Harbour Road]\n"
           "show \"A/R General Ledger Entries - Summary by A/R\" tree=0 print=0 modal=0\n"
           "progress off";
    QTest::newRow("nothing ticked") << QList<bool>{false, false, false, false} << "";
}

// All four boxes must start ticked, which the loop checks before setting each one from the row.
void DailyDialogsTest::auditTrailMonthly() {
    QFETCH(QList<bool>, ticks);
    QFETCH(QString, expected);
    RecordingStatements db;
    RecordingReports reports;
    OpenMenuItem(2, 5);
    auto* dialog = visible<FrmAuditTrailMonthly>();
    QVERIFY(dialog);
    QCOMPARE(dialog->picker()->maximumDate(), QDate(2012, 3, 15));
    QPointer<FrmAuditTrailMonthly> alive(dialog);
    dialog->picker()->setDate(QDate(2012, 2, 17));
    const QList<QCheckBox*> boxes{dialog->detail(), dialog->sumGL(), dialog->sumAR(),
                                  dialog->breakDown()};
    for (int i = 0; i < boxes.size(); ++i) {
        QVERIFY(boxes[i]->isChecked());
        boxes[i]->setChecked(ticks[i]);
    }
    QTest::mouseClick(dialog->viewButton(), Qt::LeftButton);
    QCOMPARE(transcript(db, reports, kFolder), expected);
    QTRY_VERIFY(!alive);
}

// QTEST_MAIN supplies main with a QApplication; the moc include is needed because the Q_OBJECT
// class is declared in this file.
QTEST_MAIN(DailyDialogsTest)
#include "tst_dailydialogs.moc"
