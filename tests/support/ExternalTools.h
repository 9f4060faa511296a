#pragma once

// What tests read through programs outside the process: the text of a PDF,
// and the folder the program and its files were built into.

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QString>

namespace pelmar::test {

// The text of a PDF as pdftotext reads it, layout kept.
inline QString pdfText(const QString& file) {
    QProcess p;
    p.start("pdftotext", {"-layout", file, "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext failed: %1>")
            .arg(QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Where the program, its templates and pictures are built (the tests run
// from a sibling folder).
inline QString buildFolder() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../src");
}

} // namespace pelmar::test
