/*
 * Describes the End Of Day batch window as data. A BatchWindow::Design lists thirteen box captions
 * and how they split into two columns. For each box index it also gives a function that runs that
 * box's report from a BatchRun's picked date and print flag. templateRun and logbookRun build most
 * of these functions from table values, and boxes 0, 1 and 3 use hand-written functions.
 * FrmEndOfDay only hands this design to BatchWindow.
 */
#include "dialogs/daily/FrmEndOfDay.h"

#include "platform/DateText.h"
#include "platform/SessionContext.h"
#include "reporting/DailySummaries.h"
#include "reporting/DepartmentRuns.h"
#include "reporting/ReportRoutines.h"

namespace pelmar {
namespace {

using BatchRun = BatchWindow::BatchRun;

enum class Title { Plain, Colon, Blank }; // what joins the date to the title

// Which values follow the date into the template: Date gives {date}, DateAddress gives {date,
// address}, and DateAllPatientsAddress gives {date, "A", address}.
enum class Values { Date, DateAddress, DateAllPatientsAddress };

struct TemplateRow {
    QString templateName;
    Values values;
    QString title;
    Title dated;
    bool groupTree;
};

// One template report of the day, printed when Print was pressed.
std::function<void(const BatchRun&)> templateRun(const TemplateRow& row) {
    // The row is captured by value, so the function keeps its own copy after the temporary
    // TemplateRow passed in is gone.
    return [row](const BatchRun& run) {
        const QString date = usDate(run.picked);
        QVariantList values{date};
        // The audit trails take the patient type second: the batch covers
        // them all.
        if (row.values == Values::DateAllPatientsAddress)
            values << QStringLiteral("A");
        if (row.values != Values::Date)
            values << session().CompanyAddress;
        OpenReport(session().ReportsFolder + row.templateName, QStringLiteral("Reports"), values);
        // For a title T, Plain shows T, Colon shows T, ": " and the date, and Blank shows T, a
        // space and the date. The adjustments row is the one that uses Blank.
        const QString title = row.dated == Title::Colon   ? row.title + QStringLiteral(": ") + date
                              : row.dated == Title::Blank ? row.title + QLatin1Char(' ') + date
                                                          : row.title;
        ShowReport(row.groupTree, title, run.directPrint, false);
    };
}

std::function<void(const BatchRun&)> logbookRun(const QString& code, const QString& title) {
    // A department logbook covers a single day, so the picked date is both the start and the end
    // of its range.
    return [code, title](const BatchRun& run) {
        const QString date = usDate(run.picked);
        RunDailyDepartmentReport(date, date, code, title, run.directPrint);
    };
}

} // namespace

BatchWindow::Design endOfDayDesign() {
    BatchWindow::Design design;
    design.objectName = QStringLiteral("frmEndOfDay");
    design.caption = QStringLiteral("End Of Day Reports");
    design.banner = QStringLiteral("End of Day Reports");
    design.prompt = QStringLiteral("Report Date");
    design.pickerName = QStringLiteral("dtpReportDate");
    design.displayFormat = QStringLiteral("MM/dd/yyyy");
    design.boxes = {
        {"Daily Summary of Discharges"},
        {"Daily Summary of Services - OPD"},
        {"Admission  Log Book"},
        {"OPD Registration Log Book"},
        {"Laboratory Examination Log Book"},
        {"X-Ray Examination Log Book"},
        {"Ultrasound Examination Log Book"},
        {"Audit Trail - Detail"},
        {"Daily Adjustments Report"},
        {"CT-Scan Examination Log Book"},
        {"Discharges Log Book - Demography"},
        {"Audit Trail - Summary by A/R"},
        {"Audit Trail - Summary by G/L"},
    };
    // Column lists hold box indices. The first column shows boxes 0 to 6 and the second shows 8,
    // 9, 10, 7, 11, 12, so the audit trail detail sits with its two summaries.
    design.columns = {{0, 1, 2, 3, 4, 5, 6}, {8, 9, 10, 7, 11, 12}};
    // Each row keys a run function to a box index. The rows are not in index order, and each index
    // from 0 to 12 appears exactly once.
    design.rows = {
        {0,
         [](const BatchRun& run) {
             // Always shown, never printed.
             ProgressShown progress;
             OpenReport(session().ReportsFolder +
                            QStringLiteral("\\rptDailySummaryOfDischarges.rpt"),
                        QStringLiteral("Reports"), {usDate(run.picked), session().CompanyAddress});
             ShowReport(false, QStringLiteral("Daily Summary Of Discharges"), false, false);
         }},
        {1,
         [](const BatchRun& run) {
             RunDailySummary(DailySummaryKind::Services, usDate(run.picked), false);
         }},
        {2, templateRun({"\\DailyAdmissionLogbook.rpt", Values::Date, "Daily Admission Logbook",
                         Title::Plain, false})},
        {3,
         [](const BatchRun& run) {
             // The OPD logbook takes the date twice, with the title between them, and shows the
             // title with a colon and the date. It builds its values itself because no Values case
             // has that order.
             const QString date = usDate(run.picked);
             OpenReport(session().ReportsFolder + QStringLiteral("\\rptDailyOPDLogBook.rpt"),
                        QStringLiteral("Reports"),
                        {date, session().CompanyAddress,
                         QStringLiteral("Daily OPD Registration LogBook"), date});
             ShowReport(false, QStringLiteral("Daily OPD Registration LogBook: ") + date,
                        run.directPrint, false);
         }},
        {4, logbookRun(DepartmentCode::Laboratory, "Daily Laboratory Examination Logbook")},
        {5, logbookRun(DepartmentCode::XRay, "Daily X-Ray Examination Logbook")},
        {6, logbookRun(DepartmentCode::Ultrasound, "Daily Ultrasound Examination Logbook")},
        {7, templateRun({"\\DailyAuditTrail.rpt", Values::DateAllPatientsAddress,
                         "Daily Audit Trail - Detailed", Title::Plain, true})},
        {11, templateRun({"\\DailyAuditSummaryByAR.rpt", Values::DateAllPatientsAddress,
                          "Daily Audit Trail - Summary by AR", Title::Plain, false})},
        {12, templateRun({"\\DailyAuditSummaryByGL.rpt", Values::DateAllPatientsAddress,
                          "Daily Audit Trail - Summary by GL", Title::Plain, false})},
        {9, logbookRun(DepartmentCode::CtScan, "Daily CT Scan Examination Logbook")},
        {10, templateRun({"\\rptDailyDischarges_Demography.rpt", Values::DateAddress,
                          "Daily Discharges - Demography", Title::Colon, false})},
        {8, templateRun({"\\DailyAdjustment.rpt", Values::DateAddress, "Daily Adjustment Report",
                         Title::Blank, false})},
    };
    return design;
}

FrmEndOfDay::FrmEndOfDay(QWidget* parent)
    : BatchWindow(endOfDayDesign(), parent) {}

} // namespace pelmar
