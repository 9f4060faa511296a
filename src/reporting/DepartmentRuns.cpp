/*
 * Runs a department's monthly, year-end or daily report. The monthly and year-end runs first
 * execute the monthly recompute procedure for the date range, the department and the option flag.
 * They then open their template with the parameters in the template's order and show it, captioned
 * with the title and the start date's month. The daily run opens its template directly without
 * recomputing. Dates arrive as US-format text and are parsed with fromUsDate wherever a year or a
 * caption is derived from them.
 */
#include "reporting/DepartmentRuns.h"

#include "platform/DateText.h"
#include "platform/Hourglass.h"
#include "platform/SessionContext.h"
#include "platform/sql/SqlText.h"
#include "platform/sql/StatementLayer.h"
#include "reporting/ReportRoutines.h"

#include <QLocale>

namespace pelmar {
namespace {

QString templatePath(const QString& name) {
    // Template names begin with a backslash, so they are appended to the folder without adding a
    // separator.
    return session().ReportsFolder + name;
}

QString departmentCaption(const QString& reportTitle, const QString& startDate) {
    return reportTitle + QStringLiteral(": ") + monthCaption(fromUsDate(startDate));
}

// The end of a year-end heading's "January to ...": a year run to its last
// day is named by its December, any other by its as-of date.
QString yearEndThrough(const QDate& asOf) {
    // A year-end on December 31 gives the month name and year in the C locale, so the month is in
    // English whatever the system's language; any other date is written with usDate.
    if (asOf.month() == 12 && asOf.day() == 31)
        return QLocale::c().toString(asOf, QStringLiteral("MMMM yyyy"));
    return usDate(asOf);
}

} // namespace

QString monthlyRecomputeStatement(const QString& startDate, const QString& endDate,
                                  const QString& departmentCode, const QString& optionFlag) {
    // Each argument is quoted and separated by ", ", in the order the procedure takes them.
    return QStringLiteral("Reports..sp_Rep_MonthlyREcompute ") + quoted(startDate) +
           QStringLiteral(", ") + quoted(endDate) + QStringLiteral(", ") + quoted(departmentCode) +
           QStringLiteral(", ") + quoted(optionFlag);
}

QString monthlyTemplateFor(const QString& departmentCode) {
    // Codes are compared exactly, case included; any code not listed here uses the general monthly
    // template.
    if (departmentCode == QLatin1String("OR"))
        return QStringLiteral("\\MonthlyORReport.rpt");
    if (departmentCode == QLatin1String("MC") || departmentCode == QLatin1String("MH") ||
        departmentCode == QLatin1String("MI"))
        return QStringLiteral("\\rptMonthlyReport_MH.rpt");
    return QStringLiteral("\\rptMonthlyReport.rpt");
}

void RunMonthlyDepartmentReport(const QString& startDate, const QString& endDate,
                                const QString& departmentCode, const QString& reportTitle,
                                bool directPrint, const QString& optionFlag) {
    ProgressShown progress;
    ExecuteSql(monthlyRecomputeStatement(startDate, endDate, departmentCode, optionFlag));
    // The last parameter is the end date parsed and written again with usDate, so the template
    // gets usDate's form.
    OpenReport(templatePath(monthlyTemplateFor(departmentCode)), QStringLiteral("REPORTS"),
               {startDate, endDate, departmentCode, optionFlag, session().CompanyAddress,
                reportTitle, usDate(fromUsDate(endDate))});
    ShowReport(false, departmentCaption(reportTitle, startDate), directPrint, false);
    // The window is closed once ShowReport has returned.
    progress.close();
}

void RunYearEndDepartmentReport(const QString& startDate, const QString& endDate,
                                const QString& departmentCode, const QString& reportTitle,
                                bool directPrint, const QString& optionFlag) {
    ProgressShown progress;
    ExecuteSql(monthlyRecomputeStatement(startDate, endDate, departmentCode, optionFlag));
    // The first parameter is the start date's year padded to four digits; the last is the end of
    // "January to ..." from yearEndThrough.
    OpenReport(templatePath(QStringLiteral("\\rptYearEndReport.rpt")), QStringLiteral("Reports"),
               {QString::number(fromUsDate(startDate).year()).rightJustified(4, QLatin1Char('0')),
                departmentCode, session().CompanyAddress, reportTitle, usDate(fromUsDate(endDate)),
                // the year-end rows of a code are kept apart by flag
                optionFlag, yearEndThrough(fromUsDate(endDate))});
    ShowReport(false, departmentCaption(reportTitle, startDate), directPrint, false);
    progress.close();
}

void RunDailyDepartmentReport(const QString& startDate, const QString& endDate,
                              const QString& departmentCode, const QString& reportTitle,
                              bool directPrint) {
    Hourglass hourglass;
    OpenReport(
        templatePath(QStringLiteral("\\rptDailyReports.rpt")), QStringLiteral("Reports"),
        {startDate, endDate, departmentCode, session().CompanyAddress, reportTitle, startDate});
    // The Hourglass is restored before ShowReport, and the caption uses startDate exactly as it
    // was given.
    hourglass.restore();
    ShowReport(false, reportTitle + QStringLiteral(": ") + startDate, directPrint, false);
}

} // namespace pelmar
