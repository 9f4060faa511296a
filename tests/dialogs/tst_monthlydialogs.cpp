/*
 * Drives the daily, month, month-before and year report dialogs, opened from the menu or directly
 * by type, and compares what a press did with an exact expected text. Each test creates
 * RecordingStatements and RecordingReports before it opens a dialog, so every statement and report
 * call the dialog makes is captured there. transcript() then merges both recorders into one text
 * with a line per call. init resets the session's reports folder, address and server date before
 * every test function, and the dialogs take their default and maximum picker dates from that
 * server date. registerReportDialogs runs once, before any slot opens a dialog.
 */
#include "RecordingReports.h"
#include "RecordingStatements.h"
#include "Transcript.h"
#include "UiDriver.h"
#include "dialogs/daily/FrmReportDateClinical.h"
#include "dialogs/monthly/FrmReportMonth.h"
#include "dialogs/monthly/FrmReportMonthBefore.h"
#include "dialogs/monthly/FrmReportYear.h"
#include "platform/SessionContext.h"
#include "shell/Dispatcher.h"
#include "shell/ReportDialogs.h"

#include <QApplication>
#include <QDateEdit>
#include <QPushButton>
#include <QTest>

using namespace pelmar;
using namespace pelmar::test;

namespace {

// The same folder is handed to transcript, and the expected texts show each template path without
// it, starting at the backslash before the file name.
const QString kFolder = "/opt/pelmar\\REPORTS";

// Opens a menu row, then returns the first top-level DateEntryDialog that is visible, so hidden
// dialogs left over from earlier rows are skipped.
DateEntryDialog* openDialog(int category, int item) {
    OpenMenuItem(category, item);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<DateEntryDialog*>(w); d && d->isVisible())
            return d;
    }
    // Reached when the menu call left no visible DateEntryDialog.
    return nullptr;
}

} // namespace

class MonthlyDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    // Each _data slot feeds its namesake one row per newRow, read back there with QFETCH.
    void menuRows_data();
    void menuRows();
    void valuesNoMenuSends_data();
    void valuesNoMenuSends();
    void pickerStopsAtTheServerDate();
    void cancelRunsNothing();
    void failureIsShownAndTheDialogStays();
};

void MonthlyDialogsTest::initTestCase() {
    registerReportDialogs();
}

// Runs before every test function and every data row, so a session value changed by one row cannot
// carry into the next; only the date part of the server timestamp shows up in the expected
// pickers.
void MonthlyDialogsTest::init() {
    session().ReportsFolder = kFolder;
    session().CompanyAddress = "12 Harbour Road";
    session().ServerDate = QDateTime(QDate(2012, 3, 15), QTime(9, 30));
}

// A row holds the menu category and item, the day set in the picker, the title the dialog must
// have, and the exact transcript that pressing the first button must produce.
void MonthlyDialogsTest::menuRows_data() {
    QTest::addColumn<int>("category");
    QTest::addColumn<int>("item");
    QTest::addColumn<QDate>("picked");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("expected");

    const QDate march15(2012, 3, 15);
    // The daily logbook runs no statement and opens no progress window; the picked day is both
    // ends of the range, and the caption carries the full date.
    QTest::newRow("ultrasound logbook")
        << 1 << 2 << march15 << "Daily Ultrasound Examination Logbook"
        << "open \\rptDailyReports.rpt on Reports [03/15/2012|03/15/2012|US|12 Harbour Road|"
           "Daily Ultrasound Examination Logbook|03/15/2012]\n"
           "show \"Daily Ultrasound Examination Logbook: 03/15/2012\" tree=0 print=0 modal=0";
    // Any day picked in a month widens to that whole month: mid-March becomes 03/01 to 03/31 in
    // both the recompute and the open values, and the caption shows "Mar,2012"; this template
    // opens on REPORTS, where the daily one opened on Reports.
    QTest::newRow("monthly laboratory, March 2012")
        << 3 << 0 << march15 << "Monthly Laboratory Summary Report"
        << "progress on\n"
           "Reports..sp_Rep_MonthlyREcompute '03/01/2012', '03/31/2012', 'LB', 'N'\n"
           "open \\rptMonthlyReport.rpt on REPORTS [03/01/2012|03/31/2012|LB|N|12 Harbour Road|"
           "Monthly Laboratory Summary Report|03/31/2012]\n"
           "show \"Monthly Laboratory Summary Report: Mar,2012\" tree=0 print=0 modal=0\n"
           "progress off";
    // 2012 is a leap year, so February ends on the 29th; that end date appears in the recompute,
    // as the second value, and as the last value of the open.
    QTest::newRow("monthly operating room, leap February")
        << 3 << 3 << QDate(2012, 2, 10) << "Monthly Operating Room Summary Report"
        << "progress on\n"
           "Reports..sp_Rep_MonthlyREcompute '02/01/2012', '02/29/2012', 'OR', 'N'\n"
           "open \\MonthlyORReport.rpt on REPORTS [02/01/2012|02/29/2012|OR|N|12 Harbour Road|"
           "Monthly Operating Room Summary Report|02/29/2012]\n"
           "show \"Monthly Operating Room Summary Report: Feb,2012\" tree=0 print=0 modal=0\n"
           "progress off";
    // The RTS row sends the code PA to both the recompute and the template, not a code derived
    // from its name.
    QTest::newRow("monthly RTS uses PA")
        << 3 << 5 << march15 << "Monthly RTS Summary Report"
        << "progress on\n"
           "Reports..sp_Rep_MonthlyREcompute '03/01/2012', '03/31/2012', 'PA', 'N'\n"
           "open \\rptMonthlyReport.rpt on REPORTS [03/01/2012|03/31/2012|PA|N|12 Harbour Road|"
           "Monthly RTS Summary Report|03/31/2012]\n"
           "show \"Monthly RTS Summary Report: Mar,2012\" tree=0 print=0 modal=0\n"
           "progress off";
    // The package deal runs no recompute and no progress window; it passes only the month's ends
    // and the address, and its caption carries no month.
    QTest::newRow("package deal")
        << 3 << 8 << march15 << "Monthly Package Deal Report"
        << "open \\MonthLaboratoryPackageDeal.rpt on Reports [03/01/2012|03/31/2012|"
           "12 Harbour Road]\n"
           "show \"Month Laboratory Package Deal Report\" tree=0 print=0 modal=0";
    // Apparatus comes from category 2 and passes Y as the fourth argument where the laboratory
    // rows pass N.
    QTest::newRow("monthly apparatus")
        << 2 << 6 << march15 << "Monthly Apparatus Report"
        << "progress on\n"
           "Reports..sp_Rep_MonthlyREcompute '03/01/2012', '03/31/2012', 'AP', 'Y'\n"
           "open \\rptMonthlyReport.rpt on REPORTS [03/01/2012|03/31/2012|AP|Y|12 Harbour Road|"
           "Monthly Apparatus Report|03/31/2012]\n"
           "show \"Monthly Apparatus Report: Mar,2012\" tree=0 print=0 modal=0\n"
           "progress off";
    // Year end in the server's own year recomputes only the picked month; the open takes the year
    // first, then the code, address, caption, month end, flag and month end again.
    QTest::newRow("year-end laboratory")
        << 6 << 0 << march15 << "Year End Laboratory Summary Report"
        << "progress on\n"
           "Reports..sp_Rep_MonthlyREcompute '03/01/2012', '03/31/2012', 'LB', 'N'\n"
           "open \\rptYearEndReport.rpt on Reports [2012|LB|12 Harbour Road|"
           "Year End Laboratory Summary Report|03/31/2012|N|03/31/2012]\n"
           "show \"Year End Laboratory Summary Report: Mar,2012\" tree=0 print=0 modal=0\n"
           "progress off";
    // A year before the server's is whole: its December, read as of 12/31.
    QTest::newRow("year-end delivery, year changed to 2011")
        << 6 << 7 << QDate(2011, 3, 15) << "Year End Delivery Summary Report"
        << "progress on\n"
           "Reports..sp_Rep_MonthlyREcompute '12/01/2011', '12/31/2011', 'DR', 'N'\n"
           "open \\rptYearEndReport.rpt on Reports [2011|DR|12 Harbour Road|"
           "Year End Delivery Summary Report|12/31/2011|N|December 2011]\n"
           "show \"Year End Delivery Summary Report: Dec,2011\" tree=0 print=0 modal=0\n"
           "progress off";
    // Year-end apparatus, category 5, carries Y both in the recompute and as the open's sixth
    // value.
    QTest::newRow("year-end apparatus")
        << 5 << 0 << march15 << "Year End Apparatus Report"
        << "progress on\n"
           "Reports..sp_Rep_MonthlyREcompute '03/01/2012', '03/31/2012', 'AP', 'Y'\n"
           "open \\rptYearEndReport.rpt on Reports [2012|AP|12 Harbour Road|"
           "Year End Apparatus Report|03/31/2012|Y|03/31/2012]\n"
           "show \"Year End Apparatus Report: Mar,2012\" tree=0 print=0 modal=0\n"
           "progress off";
}

// Sets the picker, clicks the first button, and checks the transcript; the dialog must then delete
// itself and leave no override cursor behind.
void MonthlyDialogsTest::menuRows() {
    QFETCH(int, category);
    QFETCH(int, item);
    QFETCH(QDate, picked);
    QFETCH(QString, caption);
    QFETCH(QString, expected);
    RecordingStatements db;
    RecordingReports reports;
    DateEntryDialog* dialog = openDialog(category, item);
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), caption);
    // QPointer clears itself when the dialog is destroyed, so the later QTRY_VERIFY can wait for
    // the deletion without reading a dangling pointer.
    QPointer<DateEntryDialog> alive(dialog);
    // button(0) runs the report; cancelRunsNothing uses button(1), which closes the dialog without
    // running anything.
    dialog->picker()->setDate(picked);
    QTest::mouseClick(dialog->button(0), Qt::LeftButton);
    // Compared before waiting on the deletion, so a mismatch is reported even when the dialog
    // stays open.
    QCOMPARE(transcript(db, reports, kFolder), expected);
    QTRY_VERIFY(!alive);
    // A null override cursor shows that any wait cursor set during the run was taken down again.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// ReportType values the dialogs serve though no menu button sends them.
void MonthlyDialogsTest::valuesNoMenuSends_data() {
    // The dialog column chooses which dialog class valuesNoMenuSends opens; reportType is the
    // string handed to ReportDialog::open.
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("reportType");
    QTest::addColumn<QDate>("picked");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("expected");
    const QDate march15(2012, 3, 15);
    // Value 9 keeps the generic window title while the report itself gets the hemodialysis caption
    // and the DI code.
    QTest::newRow("hemodialysis keeps the design caption")
        << "month"
        << "9" << march15 << "Monthly Report"
        << "progress on\n"
           "Reports..sp_Rep_MonthlyREcompute '03/01/2012', '03/31/2012', 'DI', 'N'\n"
           "open \\rptMonthlyReport.rpt on REPORTS [03/01/2012|03/31/2012|DI|N|12 Harbour Road|"
           "Monthly Hemodialysis Summary Report|03/31/2012]\n"
           "show \"Monthly Hemodialysis Summary Report: Mar,2012\" tree=0 print=0 modal=0\n"
           "progress off";
    // The aging rows take a different order from the monthly ones: the progress window closes
    // before show, and show asks for tree=1.
    QTest::newRow("aging detail, February 2012")
        << "before"
        << "1" << QDate(2012, 2, 20) << "Aging - Detailed"
        << "progress on\n"
           "REPORTS..sp_BILLING_RepAgingRecompute '02/01/2012', '02/29/2012'\n"
           "open \\Aging.rpt on REPORTS [02/01/2012|02/29/2012|12 Harbour Road]\n"
           "progress off\n"
           "show \"Aging\" tree=1 print=0 modal=0";
    // The summary binds a Classification subreport with the same database and values as the main
    // template.
    QTest::newRow("aging summary with its classification")
        << "before"
        << "2" << march15 << "Aging - Summary"
        << "progress on\n"
           "REPORTS..sp_BILLING_RepAgingRecompute '03/01/2012', '03/31/2012'\n"
           "open \\AgingComputation.rpt on REPORTS [03/01/2012|03/31/2012|12 Harbour Road]\n"
           "subreport Classification on REPORTS [03/01/2012|03/31/2012|12 Harbour Road]\n"
           "progress off\n"
           "show \"Aging Analysis Report\" tree=1 print=0 modal=0";
    QTest::newRow("payable summary")
        << "before"
        << "4" << march15 << "Payable - Summary"
        << "progress on\n"
           "REPORTS..sp_BILLING_RepAgingPayableRecompute '03/01/2012', '03/31/2012'\n"
           "open \\PayableComputation.rpt on REPORTS [03/01/2012|03/31/2012|12 Harbour Road]\n"
           "subreport Classification on REPORTS [03/01/2012|03/31/2012|12 Harbour Road]\n"
           "progress off\n"
           "show \"Payable Aging Analysis Report\" tree=1 print=0 modal=0";
    // An empty expected text means the dialog sets its title, but a press makes no statement and
    // no report call.
    QTest::newRow("account status caption only")
        << "before"
        << "0" << march15 << "Patients Account Status Report"
        << "";
    QTest::newRow("audit trail caption only") << "before"
                                              << "5" << march15 << "Monthly Audit Trail"
                                              << "";
    // An unknown value such as 10 keeps the generic caption and runs nothing.
    QTest::newRow("unknown month value") << "month"
                                         << "10" << march15 << "Monthly Report"
                                         << "";
    QTest::newRow("empty clinical value") << "clinical"
                                          << "" << march15 << "Report Date Entry"
                                          << "";
    QTest::newRow("year others, other value") << "yearOthers"
                                              << "1" << march15 << "Report Year"
                                              << "";
}

// Opens the dialog type directly, bypassing the menu, and calls cmdOptions_Click(0) instead of
// clicking; even the rows that run nothing must end with the dialog deleted.
void MonthlyDialogsTest::valuesNoMenuSends() {
    QFETCH(QString, dialog);
    QFETCH(QString, reportType);
    QFETCH(QDate, picked);
    QFETCH(QString, caption);
    QFETCH(QString, expected);
    RecordingStatements db;
    RecordingReports reports;
    DateEntryDialog* d = nullptr;
    // Any dialog name other than the first three falls through to FrmReportYearOthers.
    if (dialog == "month")
        d = ReportDialog::open<FrmReportMonth>(reportType);
    else if (dialog == "before")
        d = ReportDialog::open<FrmReportMonthBefore>(reportType);
    else if (dialog == "clinical")
        d = ReportDialog::open<FrmReportDateClinical>(reportType);
    else
        d = ReportDialog::open<FrmReportYearOthers>(reportType);
    QCOMPARE(d->windowTitle(), caption);
    QPointer<DateEntryDialog> alive(d);
    d->picker()->setDate(picked);
    // Index 0 is the same option that menuRows reaches by clicking button(0).
    d->cmdOptions_Click(0);
    QCOMPARE(transcript(db, reports, kFolder), expected);
    QTRY_VERIFY(!alive);
}

// Checks one daily, one monthly and one year-end row: the picker starts on the server's day with
// that day as its maximum, and QDateEdit refuses a later date, so a day past it leaves the picker
// unchanged.
void MonthlyDialogsTest::pickerStopsAtTheServerDate() {
    for (auto [category, item] : {std::pair{1, 0}, {3, 0}, {6, 0}}) {
        DateEntryDialog* d = openDialog(category, item);
        QCOMPARE(d->picker()->date(), QDate(2012, 3, 15));
        QCOMPARE(d->picker()->maximumDate(), QDate(2012, 3, 15));
        d->picker()->setDate(QDate(2012, 3, 16));
        QCOMPARE(d->picker()->date(), QDate(2012, 3, 15));
        // Closing here means the next openDialog finds only the dialog opened for the next row as
        // visible.
        d->close();
    }
}

// Escape on one dialog and button(1) on another must both destroy the dialog and leave both
// recorders empty.
void MonthlyDialogsTest::cancelRunsNothing() {
    RecordingStatements db;
    RecordingReports reports;
    DateEntryDialog* d = openDialog(2, 6);
    QPointer<DateEntryDialog> alive(d);
    QTest::keyClick(d, Qt::Key_Escape);
    QTRY_VERIFY(!alive);
    d = openDialog(3, 1);
    // Reassigning the QPointer makes it track the second dialog.
    alive = d;
    QTest::mouseClick(d->button(1), Qt::LeftButton);
    QTRY_VERIFY(!alive);
    QVERIFY(db.statements.isEmpty());
    QVERIFY(reports.calls.isEmpty());
}

// failNext makes the next OpenReport fail with the given text, and answerMessageBox answers the
// resulting box with OK and records it in seen.
void MonthlyDialogsTest::failureIsShownAndTheDialogStays() {
    RecordingStatements db;
    RecordingReports reports;
    reports.failNext("OpenReport", "The template /x\\Aging.rpt does not exist.");
    auto* d = ReportDialog::open<FrmReportMonthBefore>(QString("1"));
    MessageBoxSeen seen;
    answerMessageBox("OK", &seen);
    d->cmdOptions_Click(0);
    QVERIFY(seen.shown);
    QCOMPARE(seen.text, QString("The template /x\\Aging.rpt does not exist."));
    // The statement ran, then the failed open; the message comes only once
    // the progress window is gone, never under it.
    const QStringList timeline = transcript(db, reports, kFolder, {&seen}).split('\n');
    // The five entries are progress on, the recompute, the failed open, progress off and the
    // message; entry 1 is not compared to the letter.
    QCOMPARE(timeline.size(), 5);
    QCOMPARE(timeline[0], QString("progress on"));
    QCOMPARE(timeline.mid(2),
             (QStringList{"OpenReport failed", "progress off",
                          "message \"The template /x\\Aging.rpt does not exist.\""}));
    // After a failure the dialog stays open for another try, the progress window is closed, and
    // the cursor is restored.
    QVERIFY(d->isVisible());
    QVERIFY(!reports.progressWindowOpen);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // The user can try again once the cause is mended.
    d->cmdOptions_Click(0);
    QCOMPARE(reports.shown.size(), 1);
}

QTEST_MAIN(MonthlyDialogsTest)
#include "tst_monthlydialogs.moc"
