/*
 * A date entry window for the day's other reports, chosen by a ReportType from "0" to "8" in a
 * static table. Each row says whether its type runs a daily summary, opens a template with listed
 * values, or does nothing. The row also gives the caption, the viewer title and the export name.
 * run looks the row up and produces the report for the picked day. It then presets the current
 * report's export to an Excel file on the common desktop, so the window and any caller of the
 * static run get the same result.
 */
#include "dialogs/daily/FrmReportDateOthers.h"

#include "engine/Report.h"
#include "platform/DateText.h"
#include "platform/Paths.h"
#include "platform/SessionContext.h"
#include "platform/user/UserSession.h"
#include "reporting/DailySummaries.h"
#include "reporting/ReportRoutines.h"

#include <optional>

namespace pelmar {
namespace {

enum class Run { Nothing, Summary, Template };

// Each value is turned into report data by valueOf, in the order a row lists them.
enum Value { Date, Address, EmployeeName };

struct DateRow {
    QString reportType;
    QString caption; // empty: the design caption stays
    Run run;
    std::optional<DailySummaryKind> summary;
    // Only the company account row, "1", sets this.
    bool progressWindow;
    QString templateName;
    QString database;
    QList<Value> values;
    QString viewerTitle;
    bool titleWithDate; // ": " and the date follow the title
    QString exportName;
};

const QList<DateRow>& dateRows() {
    static const QList<DateRow> rows = {
        {"0",
         "Daily Summary of Discharges",
         Run::Summary,
         DailySummaryKind::Discharges,
         false,
         {},
         {},
         {},
         {},
         false,
         "Daily Summary Of Discharges"},
        {"1",
         "",
         Run::Template,
         std::nullopt,
         true,
         "\\DailyIncomeReport.rpt",
         "Reports",
         {Date, Date, Address, EmployeeName},
         "Daily Summary Of Discharges Company Account",
         false,
         "Daily Summary Of Discharges Company Account"},
        {"2",
         "Daily Summary of Services",
         Run::Summary,
         DailySummaryKind::Services,
         false,
         {},
         {},
         {},
         {},
         false,
         "Daily Summary Of Services"},
        {"3",
         "Daily Admission Logbook",
         Run::Template,
         std::nullopt,
         false,
         "\\DailyAdmissionLogbook.rpt",
         "Reports",
         {Date},
         "Daily Admission Logbook",
         false,
         "Daily Admission Logbook"},
        {"4",
         "Daily OPD Registration Logbook",
         Run::Template,
         std::nullopt,
         false,
         "\\rptDailyOPDLogBook.rpt",
         "Reports",
         {Date, Address, Date},
         "Daily OPD Registration LogBook",
         true,
         "Daily OPD Registration LogBook"},
        {"5",
         "Daily Transactions Audit Trail",
         Run::Nothing,
         std::nullopt,
         false,
         {},
         {},
         {},
         {},
         false,
         {}},
        {"6",
         "Daily Adjustments Report",
         Run::Template,
         std::nullopt,
         false,
         "\\DailyAdjustment.rpt",
         "Reports",
         {Date, Address},
         "Daily Adjustment Report",
         false,
         "Daily Adjustment Report"},
        {"7",
         "Payment Summary Report",
         Run::Template,
         std::nullopt,
         false,
         "\\PaymentSummary.rpt",
         "Reports",
         {Date, Address},
         "Payment Summary Report",
         true,
         "Payment Summary Report"},
        {"8",
         "",
         Run::Template,
         std::nullopt,
         false,
         "\\DailyDepartmentalCollection.rpt",
         "BILLING",
         {Date, Date, Address},
         "CASH Collection Summary",
         true,
         "CASH Collection Summary"},
    };
    return rows;
}

const DateRow* rowFor(const QString& reportType) {
    for (const DateRow& row : dateRows()) {
        if (row.reportType == reportType)
            return &row;
    }
    return nullptr;
}

// Date gives the report date text and Address the company address. EmployeeName gives the current
// user's name, or an empty text when there is no current user.
QVariant valueOf(Value value, const QString& reportDate) {
    switch (value) {
    case Date:
        return reportDate;
    case Address:
        return session().CompanyAddress;
    case EmployeeName:
        return session().CurrentUser ? session().CurrentUser->employeeName() : QString();
    }
    return {};
}

// The viewer's export button then writes CurrentReport there without asking.
void presetExport(const QString& exportName, const QDate& day) {
    // With no current report there is nothing to preset, so the call returns.
    if (!session().CurrentReport)
        return;
    engine::ExportOptions& options = session().CurrentReport->GetExportOptions();
    options.SetExportFileName(FrmReportDateOthers::exportFileFor(exportName, day));
    options.SetExportDestination(engine::DestinationDisk);
    options.SetExportFormat(engine::FormatExcel);
}

} // namespace

FrmReportDateOthers::FrmReportDateOthers(QWidget* parent)
    : DateEntryDialog({QStringLiteral("Report Date Entry"), QStringLiteral("Report Date"),
                       QStringLiteral("MM/dd/yyyy"), QStringLiteral("dtpReportDate")},
                      parent) {
    setObjectName(QStringLiteral("frmReportDateOthers"));
}

QString FrmReportDateOthers::exportFileFor(const QString& exportName, const QDate& day) {
    // For example, the payment summary of a day becomes kCommonDesktop, then "Payment Summary
    // Report ", the fileDate text of the day and ".xls".
    return kCommonDesktop + exportName + QLatin1Char(' ') + fileDate(day) + QStringLiteral(".xls");
}

QString FrmReportDateOthers::captionFor(const QString& reportType) const {
    const DateRow* row = rowFor(reportType);
    return row ? row->caption : QString();
}

void FrmReportDateOthers::runReport() {
    run(reportType(), pickedDate());
}

void FrmReportDateOthers::run(const QString& reportType, const QDate& day) {
    const DateRow* row = rowFor(reportType);
    // Unknown types and row "5", the transactions audit trail, produce nothing.
    if (!row || row->run == Run::Nothing)
        return;
    const QString reportDate = usDate(day);
    const QString exportName = row->exportName;
    if (row->run == Run::Summary) {
        // The export name and day are captured by value, so the lambda still has them whenever
        // RunDailySummary calls it.
        RunDailySummary(*row->summary, reportDate, true,
                        [exportName, day] { presetExport(exportName, day); });
        return;
    }
    // Only rows with progressWindow set show a progress window, and it lasts until run returns.
    ProgressShown progress(row->progressWindow);
    QVariantList values;
    // Values follow the row's order; the company account row, for example, sends date, date,
    // address and employee name.
    for (Value value : row->values)
        values << valueOf(value, reportDate);
    OpenReport(session().ReportsFolder + row->templateName, row->database, values);
    // Rows "4", "7" and "8" add ": " and the date; row "4" shows "Daily OPD Registration LogBook:
    // " followed by the date.
    const QString title = row->titleWithDate ? row->viewerTitle + QStringLiteral(": ") + reportDate
                                             : row->viewerTitle;
    ShowReport(false, title, false, false);
    // The export preset comes after ShowReport, so it acts on whatever session().CurrentReport
    // holds by then.
    presetExport(exportName, day);
}

} // namespace pelmar
