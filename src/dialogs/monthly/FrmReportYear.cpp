/*
 * Runs one year-end departmental summary, picked by ReportType from a fixed table of rows. Each
 * subclass passes its own static table to the base, whose captionFor and run find the row by
 * ReportType. The static run methods let the same reports run without a window. A row gives the
 * report's title, its department code and the option flag passed on to RunYearEndDepartmentReport.
 */
#include "dialogs/monthly/FrmReportYear.h"

#include "platform/DateText.h"
#include "platform/SessionContext.h"
#include "reporting/DepartmentRuns.h"

namespace pelmar {

FrmReportYear::FrmReportYear(const QString& objectName, const QList<YearRow>& rows, QWidget* parent)
    : DateEntryDialog({QStringLiteral("Report Year"), QStringLiteral("Report Year"),
                       QStringLiteral("yyyy"), QStringLiteral("dtpReportMonth")},
                      parent)
    , rows_(rows) {
    setObjectName(objectName);
}

namespace {

// Returns the first row whose ReportType matches, or null when none does. The pointer points into
// the list passed in, so it holds only as long as that list does.
const FrmReportYear::YearRow* rowFor(const QList<FrmReportYear::YearRow>& rows,
                                     const QString& reportType) {
    for (const FrmReportYear::YearRow& row : rows) {
        if (row.reportType == reportType)
            return &row;
    }
    return nullptr;
}

const QList<FrmReportYear::YearRow>& clinicalRows() {
    // The table is built once, on first use, and shared by every clinical window and run.
    // ReportTypes 0 to 7 map to the rows in order, all with flag N.
    static const QList<FrmReportYear::YearRow> rows = {
        {"0", "Year End Laboratory Summary Report", DepartmentCode::Laboratory, "N"},
        {"1", "Year End X-Ray Summary Report", DepartmentCode::XRay, "N"},
        {"2", "Year End Ultrasound Summary Report", DepartmentCode::Ultrasound, "N"},
        {"3", "Year End Operating Room Summary Report", "OR", "N"},
        {"4", "Year End Physical Therapy Summary Report", DepartmentCode::PhysicalTherapy, "N"},
        {"5", "Year End RTS Summary Report", DepartmentCode::Rts, "N"},
        {"6", "Year End CT Scan Summary Report", DepartmentCode::CtScan, "N"},
        {"7", "Year End Delivery Summary Report", "DR", "N"},
    };
    return rows;
}

const QList<FrmReportYear::YearRow>& otherRows() {
    // The one row passes flag Y, as the year-end batch does for its apparatus report.
    static const QList<FrmReportYear::YearRow> rows = {
        {"0", "Year End Apparatus Report", DepartmentCode::Apparatus, "Y"},
    };
    return rows;
}

} // namespace

QString FrmReportYear::captionFor(const QString& reportType) const {
    const YearRow* row = rowFor(rows_, reportType);
    // An unknown ReportType gets an empty caption.
    return row ? row->title : QString();
}

void FrmReportYear::runReport() {
    run(rows_, reportType(), pickedDate());
}

void FrmReportYear::run(const QList<YearRow>& rows, const QString& reportType,
                        const QDate& picked) {
    const MonthRangeTexts month = YearEndRange(picked, session().ServerDate.date());
    const YearRow* row = rowFor(rows, reportType);
    // For an unknown ReportType the range is worked out but no report runs.
    if (!row)
        return;
    RunYearEndDepartmentReport(month.start, month.end, row->departmentCode, row->title, false,
                               row->optionFlag);
}

FrmReportYearClinical::FrmReportYearClinical(QWidget* parent)
    : FrmReportYear(QStringLiteral("frmReportYearClinical"), clinicalRows(), parent) {}

void FrmReportYearClinical::run(const QString& reportType, const QDate& picked) {
    FrmReportYear::run(clinicalRows(), reportType, picked);
}

FrmReportYearOthers::FrmReportYearOthers(QWidget* parent)
    : FrmReportYear(QStringLiteral("frmReportYearOthers"), otherRows(), parent) {}

void FrmReportYearOthers::run(const QString& reportType, const QDate& picked) {
    FrmReportYear::run(otherRows(), reportType, picked);
}

} // namespace pelmar
