/*
 * Turns what the recording doubles captured into text. One process-wide counter orders every
 * statement, report call and answered message box, reportTranscript renders the report calls line
 * by line, and transcript merges all three sources by step.
 */
#include "Transcript.h"

#include "RecordingReports.h"
#include "RecordingStatements.h"
#include "UiDriver.h"

#include <algorithm>
#include <climits>

namespace pelmar::test {

int nextTimelineStep() {
    // Starts at 1 and is never reset, so steps only order events within one test program.
    static int step = 0;
    return ++step;
}

QString joinedValues(const QVariantList& values) {
    QStringList texts;
    // A null value gives an empty field: {1, "x", null} joins as "1|x|".
    for (const QVariant& v : values)
        texts << v.toString();
    return texts.join(QLatin1Char('|'));
}

QString reportTranscript(const RecordingReports& reports, const QString& reportsFolder) {
    QStringList lines;
    qsizetype opened = 0, subreport = 0, shown = 0;
    for (const QString& call : reports.calls) {
        // Each record list only grows when a call succeeds, so its own counter stays aligned with
        // the records; a name whose record was never appended, because the call threw, falls
        // through to the failed line.
        if (call == "OpenReport" && opened < reports.opened.size()) {
            const auto& o = reports.opened[opened++];
            // With folder "/reports", "/reports/Sales.rpt" shows as "/Sales.rpt".
            const QString name = o.templatePath.startsWith(reportsFolder)
                                     ? o.templatePath.mid(reportsFolder.size())
                                     : o.templatePath;
            lines << QStringLiteral("open %1 on %2 [%3]")
                         .arg(name, o.databaseName, joinedValues(o.parameterValues));
        } else if (call == "OpenSubreport" && subreport < reports.subreports.size()) {
            const auto& s = reports.subreports[subreport++];
            lines << QStringLiteral("subreport %1 on %2 [%3]")
                         .arg(s.subreportName, s.databaseName, joinedValues(s.parameterValues));
        } else if (call == "ShowReport" && shown < reports.shown.size()) {
            const auto& s = reports.shown[shown++];
            lines << QStringLiteral("show \"%1\" tree=%2 print=%3 modal=%4")
                         .arg(s.caption)
                         .arg(s.showGroupTree)
                         .arg(s.directPrint)
                         .arg(s.modal);
        } else if (call == "OpenProgressWindow") {
            lines << QStringLiteral("progress on");
        } else if (call == "CloseProgressWindow") {
            lines << QStringLiteral("progress off");
        } else {
            lines << call + QStringLiteral(" failed");
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QString transcript(const RecordingStatements& db, const RecordingReports& reports,
                   const QString& reportsFolder, const QList<const MessageBoxSeen*>& boxes) {
    const QString calls = reportTranscript(reports, reportsFolder);
    // An empty transcript must give no lines: splitting an empty string would yield one empty line
    // with no step to match.
    const QStringList callLines = calls.isEmpty() ? QStringList() : calls.split(QLatin1Char('\n'));
    QList<std::pair<int, QString>> lines;
    for (qsizetype i = 0; i < db.statements.size(); ++i)
        lines.append({db.statementSteps.value(i, INT_MAX), db.statements[i]});
    for (qsizetype i = 0; i < callLines.size(); ++i)
        lines.append({reports.callSteps.value(i, INT_MAX), callLines[i]});
    for (const MessageBoxSeen* box : boxes)
        if (box->shown)
            lines.append({box->step, QStringLiteral("message \"%1\"").arg(box->text)});
    // Stable, so equal steps keep the order they were added in; a missing step counts as INT_MAX
    // and lands last.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList texts;
    for (const auto& line : lines)
        texts << line.second;
    return texts.join(QLatin1Char('\n'));
}

} // namespace pelmar::test
