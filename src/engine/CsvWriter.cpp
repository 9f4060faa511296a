/*
 * Writes the main report's spreadsheet rows as CSV in UTF-8, one CRLF-ended line per row. Output
 * goes through a ReplacingFile that is committed only after the last row is written.
 */
#include "engine/Document.h"
#include "engine/Exporters.h"
#include "engine/Format.h"
#include "platform/Error.h"
#include "platform/ReplacingFile.h"

namespace pelmar::engine {

void writeCsv(const Document& doc, const QString& fileName) {
    ReplacingFile file(fileName);
    // At least one column, so a report without headings still writes one cell per row.
    const int nCols = std::max<int>(1, int(doc.sheetHeadings.size()));
    QByteArray out;
    auto field = [&](const QString& s) {
        // A field is quoted only when it needs it, with inner quotes doubled, so a,"b becomes
        // "a,""b".
        if (s.contains(',') || s.contains('"') || s.contains('\n') || s.contains('\r')) {
            QString q = s;
            q.replace('"', QStringLiteral("\"\""));
            out += '"' + q.toUtf8() + '"';
        } else {
            out += s.toUtf8();
        }
    };
    for (const SheetRow& row : doc.sheetRows) {
        if (row.part != 0)
            continue; // one table: the main report's
        for (int c = 0; c < nCols; ++c) {
            if (c)
                out += ',';
            const QVariant v = doc.sheetCell(row, c);
            // Dates use MM/dd/yyyy in every row kind.
            if (v.typeId() == QMetaType::QDate)
                field(v.toDate().toString(QStringLiteral("MM/dd/yyyy")));
            else if (row.kind == SheetRow::Detail || row.kind == SheetRow::GroupFooter ||
                     row.kind == SheetRow::GrandTotal) {
                double n;
                // Figures in detail and total rows are written unformatted to 15 significant
                // digits, so 1234.5 stays 1234.5. Strings, booleans and heading rows go through
                // formatValue.
                if (v.typeId() != QMetaType::QString && v.typeId() != QMetaType::Bool &&
                    toNumber(v, &n))
                    field(QString::number(n, 'g', 15));
                else
                    field(formatValue(v, {}));
            } else
                field(formatValue(v, {}));
        }
        out += "\r\n";
        // The buffer is written out whenever it passes 1 MiB (1 << 20 bytes), so a long report
        // never holds the whole file in memory.
        if (out.size() > (1 << 20)) {
            file.write(out);
            out.clear();
        }
    }
    file.write(out);
    file.commit();
}

} // namespace pelmar::engine
