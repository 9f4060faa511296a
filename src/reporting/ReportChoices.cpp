/*
 * Answers the report engine's questions about exports and printing, and passes its run records to
 * the audit log. Without a QApplication nobody can be asked, so an export keeps the starting file
 * name as a PDF and printing goes ahead with the printer as it was given.
 */
#include "reporting/ReportChoices.h"

#include "engine/Report.h"
#include "platform/sql/StatementLayer.h"

#include <QApplication>
#include <QFileDialog>
#include <QPrintDialog>
#include <QStringList>
#include <algorithm>
#include <iterator>

namespace pelmar {

namespace {

// The kinds of file an export offers, in the dialog's order: the first is
// the one picked unless the user picks another.
struct ExportKind {
    const char* filter;
    int format;
};
const ExportKind kExportKinds[] = {
    {"PDF (*.pdf)", engine::FormatPdf},
    {"Excel 97-2003 (*.xls)", engine::FormatExcel},
    {"Excel (*.xlsx)", engine::FormatExcelXlsx},
    {"CSV (*.csv)", engine::FormatCsv},
};

// Dialogs need widgets; the command for scheduled runs has none.
bool canAsk() {
    // A QCoreApplication on its own has no widgets.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

engine::ReportCaller::ExportChoice ReportChoices::chooseExportFile(const QString& start) {
    if (!canAsk())
        return {start, kExportKinds[0].format};
    QStringList filters;
    for (const ExportKind& k : kExportKinds)
        filters << QLatin1String(k.filter);
    QString picked;
    const QString file = QFileDialog::getSaveFileName(nullptr, QStringLiteral("Export Report"),
                                                      start, filters.join(";;"), &picked);
    // The picked filter text is matched back to its format, and a filter that matches none gives
    // Excel 97-2003; a cancelled dialog returns an empty file name.
    const auto kind = std::find_if(std::begin(kExportKinds), std::end(kExportKinds),
                                   [&](const ExportKind& k) { return picked == k.filter; });
    return {file, kind == std::end(kExportKinds) ? int(engine::FormatExcel) : kind->format};
}

bool ReportChoices::choosePrint(QPrinter& printer) {
    if (!canAsk())
        return true;
    QPrintDialog dialog(&printer);
    return dialog.exec() == QDialog::Accepted;
}

void ReportChoices::recordRun(const QString& action, const QString& templatePath,
                              const QStringList& parameters, const QString& detail) {
    // The second and fourth log fields are left empty for the engine's records.
    logRun(action, {}, templatePath, {}, parameters, detail);
}

std::shared_ptr<engine::ReportCaller> reportCaller() {
    static const auto choices = std::make_shared<ReportChoices>();
    // One instance serves every report for the life of the program.
    return choices;
}

} // namespace pelmar
