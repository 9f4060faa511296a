#pragma once
// What the engine asks of whoever opened a report: which file an export
// goes to and whether a print goes ahead (a window asks its user), and where
// what was printed or exported is recorded.

#include <QString>
#include <QStringList>

class QPrinter;

namespace pelmar::engine {

class ReportCaller {
public:
    virtual ~ReportCaller() = default;

    // The file chosen for an export, starting from start, and the format of
    // the kind of file picked; an empty file when the user cancelled.
    struct ExportChoice {
        QString file;
        int format = 0;
    };
    virtual ExportChoice chooseExportFile(const QString& start) = 0;
    // Whether the print goes ahead, with the printer's settings as chosen.
    virtual bool choosePrint(QPrinter& printer) = 0;
    // A print or an export done: action "print" or "export", the parameter
    // values as shown, and what was written where.
    virtual void recordRun(const QString& action, const QString& templatePath,
                           const QStringList& parameters, const QString& detail) = 0;
};

} // namespace pelmar::engine
