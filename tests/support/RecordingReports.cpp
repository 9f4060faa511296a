/*
 * Stands in for the report routines. Each entry point first appends its name to calls and takes a
 * timeline step, then may throw a failure armed by failNext, and only then appends its record, so
 * a failed call leaves a name without a record. OpenReport makes a placeholder report the
 * session's CurrentReport, OpenSubreport requires one, and ShowReport reads it and drops it after
 * a direct print or a modal view.
 */
#include "RecordingReports.h"

#include "Transcript.h"
#include "engine/Report.h"
#include "platform/Error.h"
#include "platform/SessionContext.h"

namespace pelmar::test {

// Installs this double as the report routines for its lifetime; the destructor sets them to null
// rather than restoring an earlier set.
RecordingReports::RecordingReports() {
    setReportRoutines(this);
}

RecordingReports::~RecordingReports() {
    setReportRoutines(nullptr);
}

// One-shot: the armed name is cleared before throwing, so after failNext("ShowReport", ...) the
// first ShowReport throws and the second goes through.
void RecordingReports::maybeFail(const QString& call) {
    if (failCall_ != call)
        return;
    failCall_.clear();
    throw Error(failDescription_);
}

void RecordingReports::failNext(const QString& call, const QString& description) {
    failCall_ = call;
    failDescription_ = description;
}

void RecordingReports::clear() {
    calls.clear();
    callSteps.clear();
    opened.clear();
    subreports.clear();
    shown.clear();
}

void RecordingReports::OpenReport(const QString& templatePath, const QString& databaseName,
                                  const QVariantList& parameterValues) {
    calls << QStringLiteral("OpenReport");
    callSteps << nextTimelineStep();
    // Dropped before the armed failure can throw, so a failed open leaves no current report
    // behind.
    session().CurrentReport.reset();
    maybeFail(QStringLiteral("OpenReport"));
    auto report = engine::Report::placeholder(templatePath);
    report->SetCompanyName(session().CompanyName);
    session().CurrentReport = report;
    opened << Opened{templatePath, databaseName, parameterValues, report};
}

void RecordingReports::OpenSubreport(const QString& subreportName, const QString& databaseName,
                                     const QVariantList& parameterValues) {
    calls << QStringLiteral("OpenSubreport");
    callSteps << nextTimelineStep();
    maybeFail(QStringLiteral("OpenSubreport"));
    if (!session().CurrentReport)
        throw Error(QStringLiteral("The subreport \"%1\" cannot be opened: no report is open.")
                        .arg(subreportName));
    subreports << SubreportOpened{subreportName, databaseName, parameterValues};
}

void RecordingReports::ShowReport(bool showGroupTree, const QString& caption, bool directPrint,
                                  bool modal) {
    calls << QStringLiteral("ShowReport");
    callSteps << nextTimelineStep();
    maybeFail(QStringLiteral("ShowReport"));
    const auto report = session().CurrentReport;
    // Checked after the call is recorded, so a print with no report shows up as a failed
    // ShowReport in the transcript.
    if (directPrint && !report)
        throw Error(QStringLiteral("There is no report to print. Open the report again."));
    shown << Shown{showGroupTree, caption, directPrint, modal,
                   report ? report->templatePath() : QString()};
    // Released as the real routine releases it: after a direct print, and
    // when a modal viewer closes (at once here).
    if (directPrint || modal)
        session().CurrentReport.reset();
}

void RecordingReports::OpenProgressWindow() {
    calls << QStringLiteral("OpenProgressWindow");
    callSteps << nextTimelineStep();
    progressWindowOpen = true;
}

void RecordingReports::CloseProgressWindow() {
    calls << QStringLiteral("CloseProgressWindow");
    callSteps << nextTimelineStep();
    progressWindowOpen = false;
}

const engine::ExportOptions* RecordingReports::exportOptions(int index) const {
    if (opened.isEmpty())
        return nullptr;
    // A negative index picks the last open: with three opened, -1 reads opened[2].
    if (index < 0)
        index = int(opened.size()) - 1;
    return &opened.value(index).report->GetExportOptions();
}

} // namespace pelmar::test
