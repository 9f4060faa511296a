/*
 * Runs the daily summary of discharges or of services for one date. RunDailySummary takes the
 * variant's procedure texts, optionally dumps the day's rows, always recomputes, and reads one row
 * of totals. It then passes those totals, with the date and the company address, to the variant's
 * template before showing the report. readDailySummaryTotals converts the totals row through
 * amount and patientCount, which turn a null into zero and reject any value that is not a finite
 * number.
 */
#include "reporting/DailySummaries.h"

#include "platform/Error.h"
#include "platform/Hourglass.h"
#include "platform/SessionContext.h"
#include "platform/sql/RecordSet.h"
#include "platform/sql/SqlText.h"
#include "platform/sql/StatementLayer.h"
#include "reporting/ReportRoutines.h"

#include <cmath>
#include <limits>

namespace pelmar {
namespace {

// Each procedure text is completed by appending the quoted report date; templateName is appended
// to the reports folder.
struct Variant {
    QString prepare;
    QString recompute;
    QString totals;
    QString templateName;
    QString viewerTitle;
};

// The procedure texts end where the quoted date begins; the first two carry
// two blanks before it.
const Variant& variantOf(DailySummaryKind kind) {
    static const Variant discharges{
        QStringLiteral("Reports..sp_Rep_DumpDailySummaryOfDischarges  "),
        QStringLiteral("Reports..sp_RepRecomputeExtensionInPatient  "),
        QStringLiteral("Reports..sp_Rep_GetComputedInPatients "),
        QStringLiteral("\\rptDailySummaryOfDischargesColumns.rpt"),
        QStringLiteral("Daily Summary Of Discharges")};
    static const Variant services{QStringLiteral("Reports..sp_Rep_DumpDailySummaryOfServices  "),
                                  QStringLiteral("Reports..sp_RepRecomputeExtensionOutPatient  "),
                                  QStringLiteral("Reports..sp_Rep_GetComputedOutPatients "),
                                  QStringLiteral("\\rptDailySummaryOfServices.rpt"),
                                  QStringLiteral("Daily Summary Of Services")};
    // Any kind other than Discharges gets the services variant.
    return kind == DailySummaryKind::Discharges ? discharges : services;
}

double amount(const RecordSet& rows, const QString& name) {
    const QVariant value = rows.field(name);
    // A null total, such as one for a day with no rows, counts as zero.
    if (value.isNull())
        return 0;
    bool ok = false;
    const double result = value.toDouble(&ok);
    if (!ok || !std::isfinite(result))
        throw Error(QStringLiteral("The daily total %1 is not a number (\"%2\").")
                        .arg(name, value.toString()));
    return result;
}

qint16 patientCount(const RecordSet& rows, const QString& name) {
    // Rounded before the range check: 32767.4 becomes 32767 and passes, while 32767.6 becomes
    // 32768 and throws.
    const double value = std::round(amount(rows, name));
    if (value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max())
        throw Error(QStringLiteral("The daily total %1 is %2, outside what the report can show "
                                   "(-32768 to 32767). Check the day's computed figures.")
                        .arg(name)
                        .arg(value, 0, 'f', 0));
    return static_cast<qint16>(value);
}

} // namespace

DailySummaryTotals readDailySummaryTotals(const RecordSet& rows) {
    DailySummaryTotals totals;
    // With no current row, every total keeps its default value instead of a field being read.
    if (rows.atEnd() || rows.atStart())
        return totals;
    totals.TotalPatientCharge = patientCount(rows, QStringLiteral("TotalPatientCharge"));
    totals.TotalHospCharge = amount(rows, QStringLiteral("TotalHospCharge"));
    totals.TotalProfCharge = amount(rows, QStringLiteral("TotalProfCharge"));
    totals.TotalPatientCash = patientCount(rows, QStringLiteral("TotalPatientCash"));
    totals.TotalHospCash = amount(rows, QStringLiteral("TotalHospCash"));
    totals.TotalProfCash = amount(rows, QStringLiteral("TotalProfCash"));
    return totals;
}

QVariantList dailySummaryValues(const QString& reportDate, const DailySummaryTotals& totals) {
    // The values go in the order fillParameters hands them to the template's parameter fields,
    // with the date passed twice; QVariant::fromValue keeps the two counts typed as qint16.
    return {reportDate,
            reportDate,
            session().CompanyAddress,
            QVariant::fromValue(totals.TotalPatientCash),
            QVariant::fromValue(totals.TotalPatientCharge),
            totals.TotalHospCash,
            totals.TotalHospCharge,
            totals.TotalProfCash,
            totals.TotalProfCharge};
}

void RunDailySummary(DailySummaryKind kind, const QString& reportDate, bool prepare,
                     const std::function<void()>& followUp) {
    const Variant& variant = variantOf(kind);
    ProgressShown progress;
    {
        Hourglass hourglass;
        if (prepare)
            ExecuteSql(variant.prepare + quoted(reportDate));
        // The recompute comes before the totals query, which reads the computed figures.
        ExecuteSql(variant.recompute + quoted(reportDate));
        RecordSet rows;
        OpenRecordset(rows, variant.totals + quoted(reportDate));
        const DailySummaryTotals totals = readDailySummaryTotals(rows);
        // The rows are closed before the report opens its own.
        rows.close();
        OpenReport(session().ReportsFolder + variant.templateName, QStringLiteral("Reports"),
                   dailySummaryValues(reportDate, totals));
    }
    ShowReport(false, variant.viewerTitle, false, false);
    if (followUp)
        followUp();
}

} // namespace pelmar
