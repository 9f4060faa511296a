/*
 * Date-entry dialog for the month-end reports run before closing a month. A table of eight report
 * types gives each a caption and one of three actions: nothing, an aging recompute with its
 * report, or the apparatus department report. runAging is static and public, so the after-EOM
 * batch calls it with its own dates and direct-print choice. A progress window covers the
 * recompute and the opening of the template.
 */
#include "dialogs/monthly/FrmReportMonthBefore.h"

#include "platform/DateText.h"
#include "platform/SessionContext.h"
#include "platform/sql/SqlText.h"
#include "platform/sql/StatementLayer.h"
#include "reporting/DepartmentRuns.h"
#include "reporting/ReportRoutines.h"

#include <optional>

namespace pelmar {
namespace {

// No trailing space here; runAging inserts the space before the dates.
const QString kReceivable = QStringLiteral("REPORTS..sp_BILLING_RepAgingRecompute");
const QString kPayable = QStringLiteral("REPORTS..sp_BILLING_RepAgingPayableRecompute");

enum class Run { Nothing, Aging, Apparatus };

// The aging field is used only when run is Run::Aging; the other rows leave it
// default-constructed.
struct BeforeRow {
    QString reportType;
    QString caption;
    Run run;
    FrmReportMonthBefore::AgingRun aging;
};

const QList<BeforeRow>& beforeRows() {
    // Types "0", "5" and "7" only supply a caption; running them does nothing.
    static const QList<BeforeRow> rows = {
        {"0", "Patients Account Status Report", Run::Nothing, {}},
        {"1", "Aging - Detailed", Run::Aging, {kReceivable, "\\Aging.rpt", false, "Aging"}},
        {"2",
         "Aging - Summary",
         Run::Aging,
         {kReceivable, "\\AgingComputation.rpt", true, "Aging Analysis Report"}},
        {"3",
         "Payable - Detailed",
         Run::Aging,
         {kPayable, "\\PayableDetail.rpt", false, "Payable Aging"}},
        {"4",
         "Payable - Summary",
         Run::Aging,
         {kPayable, "\\PayableComputation.rpt", true, "Payable Aging Analysis Report"}},
        {"5", "Monthly Audit Trail", Run::Nothing, {}},
        {"6", "Monthly Apparatus Report", Run::Apparatus, {}},
        {"7", "Monthly Miscellaneous Report", Run::Nothing, {}},
    };
    return rows;
}

const BeforeRow* rowFor(const QString& reportType) {
    for (const BeforeRow& row : beforeRows()) {
        if (row.reportType == reportType)
            return &row;
    }
    return nullptr;
}

} // namespace

FrmReportMonthBefore::FrmReportMonthBefore(QWidget* parent)
    : DateEntryDialog({QStringLiteral("Monthly Report"), QStringLiteral("Report Month"),
                       QStringLiteral("MM/yyyy"), QStringLiteral("dtpReportDate")},
                      parent) {
    setObjectName(QStringLiteral("frmReportMonthBefore"));
}

QString FrmReportMonthBefore::captionFor(const QString& reportType) const {
    const BeforeRow* row = rowFor(reportType);
    return row ? row->caption : QString();
}

// The main report and the Classification subreport get the same values: start, end and company
// address. The recompute statement is the procedure, a space, the quoted start, ", ", and the
// quoted end.
void FrmReportMonthBefore::runAging(const AgingRun& run, const QString& startDate,
                                    const QString& endDate, bool directPrint) {
    const QVariantList values{startDate, endDate, session().CompanyAddress};
    // Not a ProgressShown: on a failure the window stays up until the
    // dialog's failure report takes it down, once, just before its message.
    OpenProgressWindow();
    ExecuteSql(run.procedure + QLatin1Char(' ') + quoted(startDate) + QStringLiteral(", ") +
               quoted(endDate));
    OpenReport(session().ReportsFolder + run.templateName, QStringLiteral("REPORTS"), values);
    if (run.classification)
        OpenSubreport(QStringLiteral("Classification"), QStringLiteral("REPORTS"), values);
    // The progress window is closed before the viewer is shown, and only after the template and
    // subreport are open.
    CloseProgressWindow();
    ShowReport(true, run.viewerTitle, directPrint, false);
}

void FrmReportMonthBefore::runReport() {
    run(reportType(), pickedDate());
}

void FrmReportMonthBefore::run(const QString& reportType, const QDate& picked) {
    const MonthRangeTexts month = MonthRange(picked);
    const BeforeRow* row = rowFor(reportType);
    if (!row)
        return;
    switch (row->run) {
    case Run::Nothing:
        break;
    case Run::Aging:
        // The dialog passes no direct-print argument, so the parameter's declared default applies.
        runAging(row->aging, month.start, month.end);
        break;
    case Run::Apparatus:
        // The apparatus report is the only one here with flag "Y", and it is never printed
        // directly.
        RunMonthlyDepartmentReport(month.start, month.end, DepartmentCode::Apparatus,
                                   QStringLiteral("Monthly Apparatus Report"), false,
                                   QStringLiteral("Y"));
        break;
    }
}

} // namespace pelmar
