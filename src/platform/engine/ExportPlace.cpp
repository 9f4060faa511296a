/*
 * Proposes where an export goes and under what name. The folder is the one last written to in this
 * run, else Documents, else home, and the PDF name comes from the report's title and its date
 * parameters.
 */
#include "platform/engine/ExportPlace.h"

#include "platform/engine/Report.h"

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
    // A remembered folder that has since gone away is passed over.
    if (!lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir())
        return lastFolder();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir().mkpath(documents))
        return documents;
    return QDir::homePath();
}

void rememberExportFolder(const QString& writtenFile) {
    if (!writtenFile.isEmpty())
        lastFolder() = QFileInfo(writtenFile).absolutePath();
}

QString suggestedExportPath(Report& report) {
    QString name = report.title();
    if (name.isEmpty())
        name = QFileInfo(QString(report.templatePath()).replace('\\', '/')).completeBaseName();
    if (name.isEmpty())
        name = QStringLiteral("Report");
    QStringList dates;
    for (ParameterField* p : report.GetParameterFields()) {
        if (p->type() != QLatin1String("date") || !p->hasCurrentValue())
            continue;
        const QDate d = p->boundValue().toDate();
        if (d.isValid())
            dates << d.toString(QStringLiteral("yyyy-MM-dd"));
    }
    // Two dates give "Title <first> to <second>", while the same date from two parameters is named
    // once.
    dates.removeDuplicates();
    if (!dates.isEmpty())
        name += QLatin1Char(' ') + dates.join(QStringLiteral(" to "));
    static const QRegularExpression unsafe(QStringLiteral(R"([\\/:*?"<>|\x00-\x1f])"));
    name.replace(unsafe, QStringLiteral("-"));
    return QDir(exportFolder()).filePath(name.trimmed() + QStringLiteral(".pdf"));
}

} // namespace pelmar::engine
