/*
 * Picks where an export's save dialog opens and the file name it proposes. The folder of the last
 * written file is kept for the life of the process. exportFolder falls back to the documents
 * folder, then the home folder. suggestedExportPath builds a name inside that folder from the
 * report's caption and its date parameters.
 */
#include "engine/ExportPlace.h"

#include "engine/Report.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace pelmar::engine {
namespace {

QString& lastFolder() {
    static QString folder;
    return folder;
}

} // namespace

QString exportFolder() {
    // A remembered folder that no longer exists is skipped.
    if (!lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir())
        return lastFolder();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // mkpath creates the documents folder when it is missing; if that fails, the home folder is
    // used.
    if (!documents.isEmpty() && QDir().mkpath(documents))
        return documents;
    return QDir::homePath();
}

void rememberExportFolder(const QString& writtenFile) {
    // An empty file name leaves the remembered folder as it was.
    if (!writtenFile.isEmpty())
        lastFolder() = QFileInfo(writtenFile).absolutePath();
}

QString suggestedExportPath(Report& report) {
    // The caption tells apart the reports of one template (each department's
    // monthly summary); the dates tell apart the runs of one report.
    QString name = report.displayName();
    if (name.isEmpty())
        name = QStringLiteral("Report");
    QStringList dates;
    // named stays true only while every date is found in the caption, in either form. With no
    // dates, nothing is added.
    bool named = true;
    for (ParameterField* p : report.GetParameterFields()) {
        if (p->type() != QLatin1String("date") || !p->hasCurrentValue())
            continue;
        const QDate d = p->boundValue().toDate();
        if (!d.isValid())
            continue;
        dates << d.toString(QStringLiteral("yyyy-MM-dd"));
        named = named && (name.contains(d.toString(QStringLiteral("MM/dd/yyyy"))) ||
                          name.contains(dates.last()));
    }
    // A start and end parameter on the same day give one date, not that day twice.
    dates.removeDuplicates();
    // A caption that names its day already ("...Logbook: 11/16/2026") says it once.
    if (!dates.isEmpty() && !named)
        name += QLatin1Char(' ') + dates.join(QStringLiteral(" to "));
    // A caption like Logbook: Ward becomes Logbook - Ward. Then the other characters a file name
    // may not hold, and control characters, turn into dashes.
    name.replace(QStringLiteral(": "), QStringLiteral(" - "));
    static const QRegularExpression unsafe(QStringLiteral(R"([\\/:*?"<>|\x00-\x1f])"));
    name.replace(unsafe, QStringLiteral("-"));
    return QDir(exportFolder()).filePath(name.trimmed() + QStringLiteral(".pdf"));
}

} // namespace pelmar::engine
