/*
 * Date-entry dialog for one month's clinical department reports and the laboratory package deal
 * report. A single table keyed by ReportType text ("0" to "9") supplies both the caption and what
 * run does. The package deal opens its own template. Every other row goes to
 * RunMonthlyDepartmentReport with flag "N" and no direct print.
 */
#include "dialogs/monthly/FrmReportMonth.h"

#include "platform/DateText.h"
#include "platform/SessionContext.h"
#include "reporting/DepartmentRuns.h"
#include "reporting/ReportRoutines.h"

namespace pelmar {
namespace {

struct MonthlyRow {
    QString reportType;
    QString caption; // empty: the design caption stays
    QString title;   // the report's title; empty for the package deal
    QString departmentCode;
};

// Report type "8" is matched by value against this text.
const QString kPackageDeal = QStringLiteral("8");

const QList<MonthlyRow>& monthlyRows() {
    // A function-local static, built once on first use. rowFor returns pointers into it, and they
    // stay valid for the rest of the program.
    static const QList<MonthlyRow> rows = {
        {"0", "Monthly Laboratory Summary Report", "Monthly Laboratory Summary Report",
         DepartmentCode::Laboratory},
        {"1", "Monthly X-Ray Summary Report", "Monthly X-Ray Summary Report", DepartmentCode::XRay},
        {"2", "Monthly Ultrasound Summary Report", "Monthly Ultrasound Summary Report",
         DepartmentCode::Ultrasound},
        {"3", "Monthly Operating Room Summary Report", "Monthly Operating Room Summary Report",
         "OR"},
        {"4", "Monthly Physical Therapy Summary Report", "Monthly Physical Therapy Summary Report",
         DepartmentCode::PhysicalTherapy},
        {"5", "Monthly RTS Summary Report", "Monthly RTS Summary Report", DepartmentCode::Rts},
        {"6", "Monthly CT Scan Summary Report", "Monthly CT Scan Summary Report",
         DepartmentCode::CtScan},
        {"7", "Monthly Delivery Room Summary Report", "Monthly Delivery Room Summary Report", "DR"},
        {kPackageDeal, "Monthly Package Deal Report", {}, {}},
        {"9", {}, "Monthly Hemodialysis Summary Report", "DI"},
    };
    return rows;
}

// A linear scan that returns the first row whose type matches, or nullptr for an unknown type.
const MonthlyRow* rowFor(const QString& reportType) {
    for (const MonthlyRow& row : monthlyRows()) {
        if (row.reportType == reportType)
            return &row;
    }
    return nullptr;
}

// The package deal report is opened with the month's start, end and company address. It is never
// sent straight to the printer.
void runPackageDeal(const MonthRangeTexts& month) {
    OpenReport(session().ReportsFolder + QStringLiteral("\\MonthLaboratoryPackageDeal.rpt"),
               QStringLiteral("Reports"), {month.start, month.end, session().CompanyAddress});
    ShowReport(false, QStringLiteral("Month Laboratory Package Deal Report"), false, false);
}

} // namespace

FrmReportMonth::FrmReportMonth(QWidget* parent)
    : DateEntryDialog({QStringLiteral("Monthly Report"), QStringLiteral("Report Month"),
                       QStringLiteral("MM/yyyy"), QStringLiteral("dtpReportDate")},
                      parent) {
    setObjectName(QStringLiteral("frmReportMonth"));
}

// An unknown type yields an empty caption, the same as a row whose caption is empty.
QString FrmReportMonth::captionFor(const QString& reportType) const {
    const MonthlyRow* row = rowFor(reportType);
    return row ? row->caption : QString();
}

void FrmReportMonth::runReport() {
    run(reportType(), pickedDate());
}

// The month range is computed before the lookup, even when the type turns out to be unknown and
// nothing runs.
void FrmReportMonth::run(const QString& reportType, const QDate& picked) {
    const MonthRangeTexts month = MonthRange(picked);
    const MonthlyRow* row = rowFor(reportType);
    if (!row)
        return;
    if (row->reportType == kPackageDeal)
        runPackageDeal(month);
    else
        RunMonthlyDepartmentReport(month.start, month.end, row->departmentCode, row->title, false,
                                   QStringLiteral("N"));
}

} // namespace pelmar
