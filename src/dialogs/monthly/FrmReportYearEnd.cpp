/*
 * Describes the year-end batch window: its nine report boxes and, for each, the run that lays out
 * that department's year-end summary. yearEndDesign fills a BatchWindow::Design that the window's
 * constructor takes as is. Each row's number ties it to the box at that position. Each row's
 * function receives the BatchRun, which holds the picked date and whether to print directly.
 */
#include "dialogs/monthly/FrmReportYearEnd.h"

#include "platform/DateText.h"
#include "platform/SessionContext.h"
#include "reporting/DepartmentRuns.h"

namespace pelmar {
namespace {

using BatchRun = BatchWindow::BatchRun;

// The apparatus report takes flag Y, as the Year End Apparatus dialog does:
// it also counts the apparatus charged in other departments.
std::function<void(const BatchRun&)> yearEndRun(const QString& code, const QString& title,
                                                const QString& flag = QStringLiteral("N")) {
    // Captures code, title and flag by value, so the function keeps its own copies after
    // yearEndRun returns; direct printing follows the batch's choice.
    return [=](const BatchRun& run) {
        // The picker shows the year only; the month stays the server's.
        const MonthRangeTexts month = YearEndRange(run.picked, session().ServerDate.date());
        RunYearEndDepartmentReport(month.start, month.end, code, title, run.directPrint, flag);
    };
}

} // namespace

BatchWindow::Design yearEndDesign() {
    BatchWindow::Design design;
    design.objectName = QStringLiteral("frmReportYearEnd");
    design.caption = QStringLiteral("Year End Reports");
    design.banner = QStringLiteral("Year End Reports");
    design.prompt = QStringLiteral("Report Year");
    design.pickerName = QStringLiteral("dtpReportMonth");
    design.displayFormat = QStringLiteral("yyyy");
    // These labels are what the user ticks; the titles in the rows below are those the reports
    // themselves carry.
    design.boxes = {
        {"Year End Laboratory Report"},       {"Year End X-Ray Report"},
        {"Year End Ultrasound Report"},       {"Year End Operating Room Report"},
        {"Year End Physical Therapy Report"}, {"Year End RTS Report"},
        {"Year End Apparatus Report"},        {"Year End CT-Scan Report"},
        {"Year End Delivery Room"},
    };
    // Each row's number is its box's position, so row 6 is the apparatus box, the only one with
    // flag Y, and row 7 is the CT-Scan box.
    design.rows = {
        {0, yearEndRun(DepartmentCode::Laboratory, "Year End Laboratory Summary Report")},
        {1, yearEndRun(DepartmentCode::XRay, "Year End X-Ray Summary Report")},
        {2, yearEndRun(DepartmentCode::Ultrasound, "Year End Ultrasound Summary Report")},
        {3, yearEndRun("OR", "Year End Operating Room Summary Report")},
        {4,
         yearEndRun(DepartmentCode::PhysicalTherapy, "Year End Physical Therapy Summary Report")},
        {5, yearEndRun(DepartmentCode::Rts, "Year End RTS Summary Report")},
        {6, yearEndRun(DepartmentCode::Apparatus, "Year End Apparatus Report", "Y")},
        {7, yearEndRun(DepartmentCode::CtScan, "Year End CT Scan Summary Report")},
        {8, yearEndRun("DR", "Year End Delivery Summary Report")},
    };
    return design;
}

FrmReportYearEnd::FrmReportYearEnd(QWidget* parent)
    : BatchWindow(yearEndDesign(), parent) {}

} // namespace pelmar
