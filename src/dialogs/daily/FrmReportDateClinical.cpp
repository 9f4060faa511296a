/*
 * A date entry window for one day's examination logbook of the laboratory, x-ray, ultrasound or CT
 * scan department, picked by the ReportType "0" to "3". A static table maps each ReportType to its
 * caption and department code. captionFor and run look the type up there; for a type not in the
 * table, captionFor returns an empty caption and run does nothing.
 */
#include "dialogs/daily/FrmReportDateClinical.h"

#include "platform/DateText.h"
#include "platform/SessionContext.h"
#include "reporting/DepartmentRuns.h"

namespace pelmar {
namespace {

struct Logbook {
    QString reportType;
    QString title; // also the caption
    QString departmentCode;
};

const QList<Logbook>& logbooks() {
    static const QList<Logbook> rows = {
        {"0", "Daily Laboratory Examination Logbook", DepartmentCode::Laboratory},
        {"1", "Daily X-Ray Examination Logbook", DepartmentCode::XRay},
        {"2", "Daily Ultrasound Examination Logbook", DepartmentCode::Ultrasound},
        {"3", "Daily CT Scan Examination Logbook", DepartmentCode::CtScan},
    };
    return rows;
}

// Returns a pointer into the static table, which lives for the whole program, or null for a type
// not in it.
const Logbook* logbookFor(const QString& reportType) {
    for (const Logbook& row : logbooks()) {
        if (row.reportType == reportType)
            return &row;
    }
    return nullptr;
}

} // namespace

FrmReportDateClinical::FrmReportDateClinical(QWidget* parent)
    : DateEntryDialog({QStringLiteral("Report Date Entry"), QStringLiteral("Report Date"),
                       QStringLiteral("MM/dd/yyyy"), QStringLiteral("dtpReportDate")},
                      parent) {
    setObjectName(QStringLiteral("frmReportDateClinical"));
}

QString FrmReportDateClinical::captionFor(const QString& reportType) const {
    const Logbook* row = logbookFor(reportType);
    return row ? row->title : QString();
}

void FrmReportDateClinical::run(const QString& reportType, const QDate& day) {
    const Logbook* row = logbookFor(reportType);
    if (!row)
        return;
    // The one day is both the start and the end of the range, and directPrint is false.
    const QString date = usDate(day);
    RunDailyDepartmentReport(date, date, row->departmentCode, row->title, false);
}

void FrmReportDateClinical::runReport() {
    run(reportType(), pickedDate());
}

} // namespace pelmar
