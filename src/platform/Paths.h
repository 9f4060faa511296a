#pragma once

#include <QString>

namespace pelmar {

// The folder of the program's files (REPORTS, the menu picture, the clip):
// the program's own folder in a build, <prefix>/share/pelmar-reports when
// installed.
QString applicationFolder();

// Turns a path as the program builds it ("...\REPORTS\Aging.rpt",
// "C:\Documents and Settings\All Users\Desktop\x.xls") into a native path.
// The common desktop folder maps to this platform's desktop, created when
// missing.  Everything that opens a file goes through here.
QString nativePath(const QString& systemPath);

// The file at path, or when it is missing the one in the same folder whose
// name differs only in letter case (the names the program asks for were made
// on a file system that ignores case); path itself when there is neither.
QString existingFile(const QString& path);

// The common desktop folder as the program's paths name it, with its
// closing backslash; nativePath maps it to this platform's desktop.
inline const QString kCommonDesktop =
    QStringLiteral("C:\\Documents and Settings\\All Users\\Desktop\\");

} // namespace pelmar
