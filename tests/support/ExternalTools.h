#pragma once

// What tests read through programs outside the process: the text of a PDF,
// and the folder the program and its files were built into.

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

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

// The money and counts a report's text shows, in reading order.
inline QStringList moneyFigures(const QString& text) {
    static const QRegularExpression number(R"((?<![\d/:])-?\d[\d,]*\.\d{2}\b)");
    QStringList out;
    for (auto it = number.globalMatch(text); it.hasNext();)
        out << it.next().captured();
    return out;
}

// Where the program, its templates and pictures are built (the tests run
// from a sibling folder).
inline QString buildFolder() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../src");
}

} // namespace pelmar::test
