/*
 * Maps the program's Windows-style paths onto this system: it finds the folder of the program's
 * files, looks a file up without regard to letter case, and puts the user's desktop in place of
 * the common one.
 */
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace pelmar {
namespace {

QString desktopFolder() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Without a desktop location from the system, the home folder's Desktop is used; mkpath makes
    // it when missing.
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/Desktop");
    QDir().mkpath(dir);
    return dir;
}

} // namespace

QString applicationFolder() {
    const QString programFolder = QCoreApplication::applicationDirPath();
    // Installed, the program sits in <prefix>/bin and its files in
    // <prefix>/share/pelmar-reports; found relative to the program, so an
    // unpacked package runs from wherever it was unpacked.
    if (!QFileInfo::exists(programFolder + QStringLiteral("/REPORTS"))) {
        const QString installed =
            QDir::cleanPath(programFolder + QStringLiteral("/../share/pelmar-reports"));
        if (QFileInfo::exists(installed + QStringLiteral("/REPORTS")))
            return installed;
    }
    return programFolder;
}

QString existingFile(const QString& path) {
    const QFileInfo info(path);
    if (info.exists())
        return path;
    const QDir folder = info.dir();
    // Hidden entries are listed too, so a dot-named file can match; a missing folder lists nothing
    // and path comes back unchanged.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
        if (name.compare(info.fileName(), Qt::CaseInsensitive) == 0)
            return folder.filePath(name);
    }
    return path;
}

QString nativePath(const QString& systemPath) {
    QString path = systemPath;
    // Example: the common desktop prefix followed by x.xls becomes the desktop folder plus /x.xls;
    // other paths only get their separators and dots cleaned.
    if (path.startsWith(kCommonDesktop, Qt::CaseInsensitive))
        path = desktopFolder() + QLatin1Char('/') + path.mid(kCommonDesktop.size());
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

} // namespace pelmar
