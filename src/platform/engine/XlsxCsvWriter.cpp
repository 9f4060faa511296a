/*
 * Exports a document's sheet rows to a spreadsheet or a comma-separated file, each written through
 * a ReplacingFile that is committed only at the end. writeXlsx first builds libxlsxwriter formats
 * per column for the main report (part 0) and for each subreport part, plus one pair per entry of
 * doc.rowFormats. It then writes rows in order, choosing date, number or text cells and outline
 * levels by row kind. writeCsv writes only part 0 rows and flushes its buffer in chunks.
 */
#include "platform/Error.h"
#include "platform/ReplacingFile.h"
#include "platform/engine/Document.h"
#include "platform/engine/Exporters.h"
#include "platform/engine/Format.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <xlsxwriter.h>

namespace pelmar::engine {

void writeXlsx(const Document& doc, const QString& fileName) {
    ReplacingFile file(fileName);
    // The workbook is written to the temporary path; commit() at the end is what puts the finished
    // file at fileName.
    const QByteArray path = QFile::encodeName(file.temporaryPath());
    lxw_workbook_options options{};
    // In constant-memory mode libxlsxwriter flushes each row once a later one is started, so rows
    // must be written top to bottom, as the single increasing r does.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = nullptr;
    lxw_workbook* wb = workbook_new_opt(path.constData(), &options);
    if (!wb)
        file.fail(QStringLiteral("the spreadsheet library could not start it"));
    const int nCols = doc.sheetColumnCount();
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format* date = workbook_add_format(wb);
    // Fallback format for date cells in columns that have no date format of their own.
    format_set_num_format(date, "mm/dd/yyyy");
    // Per column, for the main report (part 0) and each subreport's block.
    QList<QList<lxw_format*>> partFormat, partBold;
    QList<QList<bool>> partNumeric, partDate;
    // Runs sheetParts.size() + 1 times, so every row.part from 0 to sheetParts.size() indexes
    // these lists.
    for (int part = 0; part <= doc.sheetParts.size(); ++part) {
        QList<lxw_format*> colFormat, colBold;
        QList<bool> numeric, isDate;
        for (int c = 0; c < nCols; ++c) {
            const QString f = doc.sheetFormatsOf(part).value(c);
            lxw_format* plain = workbook_add_format(wb);
            lxw_format* b = workbook_add_format(wb);
            format_set_bold(b);
            if (!f.isEmpty()) {
                // Format codes reach the library with every "nn" rewritten as "mm".
                const QByteArray code = QString(f).replace("nn", "mm").toUtf8();
                format_set_num_format(plain, code.constData());
                format_set_num_format(b, code.constData());
            }
            colFormat << plain;
            colBold << b;
            numeric << (!f.isEmpty() && isNumberFormat(f));
            isDate << (!f.isEmpty() && isDateFormat(f));
        }
        partFormat << colFormat;
        partBold << colBold;
        partNumeric << numeric;
        partDate << isDate;
    }
    QList<lxw_format*> rowFormat, rowBold;
    // Indexed by row.format - 1, so a row.format of 0 picks none of these.
    for (const QString& f : doc.rowFormats) {
        const QByteArray code = QString(f).replace("nn", "mm").toUtf8();
        rowFormat << workbook_add_format(wb);
        format_set_num_format(rowFormat.back(), code.constData());
        rowBold << workbook_add_format(wb);
        format_set_bold(rowBold.back());
        format_set_num_format(rowBold.back(), code.constData());
    }
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Report");
    for (int c = 0; c < nCols; ++c)
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c),
                             std::max(8.0, doc.sheetWidths.value(c, 60) / 5.0), nullptr);
    lxw_row_t r = 0;
    bool frozen = false;
    // Outline depth of Detail rows: the level of the first Detail row, or 0 when there is none.
    const int groups = [&] {
        int g = 0;
        for (const SheetRow& row : doc.sheetRows)
            if (row.kind == SheetRow::Detail)
                return int(row.level);
        return g;
    }();
    for (const SheetRow& row : doc.sheetRows) {
        if (r >= LXW_ROW_MAX)
            break;
        // Only the first Heading row freezes the panes, just below itself.
        if (row.kind == SheetRow::Heading && !frozen) {
            // Heading rows freeze above the rows they head.
            worksheet_freeze_panes(ws, r + 1, 0);
            frozen = true;
        }
        // Bold for every kind except Detail and Title.
        const bool b = row.kind != SheetRow::Detail && row.kind != SheetRow::Title;
        const auto& colFormat = partFormat[row.part];
        const auto& colBold = partBold[row.part];
        const auto& numeric = partNumeric[row.part];
        const auto& isDate = partDate[row.part];
        int level = 0;
        if (row.part != 0)
            level = 0; // a subreport's block is not part of the main report's outline
        else if (row.kind == SheetRow::Detail)
            level = std::min(7, groups);
        else if (row.kind == SheetRow::GroupHeader || row.kind == SheetRow::GroupFooter)
            level = std::min(7, int(row.level));
        if (level > 0) {
            lxw_row_col_options o{};
            o.level = uint8_t(level);
            worksheet_set_row_opt(ws, r, LXW_DEF_ROW_HEIGHT, nullptr, &o);
        }
        const int cols =
            row.kind == SheetRow::Title || row.kind == SheetRow::GroupHeader ? 1 : nCols;
        for (int c = 0; c < cols; ++c) {
            const QVariant v = doc.sheetCell(row, c);
            if (v.isNull() || !v.isValid())
                continue;
            // Heading cells take plain bold and ignore column number formats.
            lxw_format* f = row.kind == SheetRow::Heading ? bold : b ? colBold[c] : colFormat[c];
            double n;
            QDate d;
            // A string becomes a date only in a date-format column outside headings, and only if
            // toDate parses it.
            if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime ||
                (row.kind != SheetRow::Heading && isDate[c] && v.typeId() == QMetaType::QString &&
                 (d = toDate(v)).isValid())) {
                const QDateTime dt = v.typeId() == QMetaType::QDateTime
                                         ? v.toDateTime()
                                         : QDateTime(d.isValid() ? d : v.toDate(), QTime(0, 0));
                lxw_datetime x{dt.date().year(),   dt.date().month(),
                               dt.date().day(),    dt.time().hour(),
                               dt.time().minute(), dt.time().second() + dt.time().msec() / 1000.0};
                worksheet_write_datetime(ws, r, lxw_col_t(c), &x, isDate[c] ? f : date);
            } else if (row.kind != SheetRow::Heading && v.typeId() != QMetaType::Bool &&
                       (v.typeId() != QMetaType::QString || numeric[c]) && toNumber(v, &n)) {
                if (row.format && !numeric[c])
                    f = (b ? rowBold : rowFormat).value(row.format - 1, f);
                worksheet_write_number(ws, r, lxw_col_t(c), n, f);
            } else {
                const QByteArray s = formatValue(v, {}).toUtf8();
                worksheet_write_string(ws, r, lxw_col_t(c), s.constData(), f);
            }
        }
        ++r;
    }
    // errno is cleared so that a nonzero value after closing comes from the close itself;
    // otherwise the library's message is used.
    errno = 0;
    const lxw_error e = workbook_close(wb);
    if (e != LXW_NO_ERROR)
        file.fail(errno ? QString::fromLocal8Bit(std::strerror(errno))
                        : QString::fromUtf8(lxw_strerror(e)));
    file.commit();
}

void writeCsv(const Document& doc, const QString& fileName) {
    ReplacingFile file(fileName);
    // At least one column, even with no headings.
    const int nCols = std::max<int>(1, int(doc.sheetHeadings.size()));
    QByteArray out;
    auto field = [&](const QString& s) {
        // A field holding a comma, quote or line break is quoted, with each quote doubled: a"b
        // becomes "a""b".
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
            // Dates are written as MM/dd/yyyy in every row kind.
            if (v.typeId() == QMetaType::QDate)
                field(v.toDate().toString(QStringLiteral("MM/dd/yyyy")));
            else if (row.kind == SheetRow::Detail || row.kind == SheetRow::GroupFooter ||
                     row.kind == SheetRow::GrandTotal) {
                double n;
                // In data and total rows, non-string numbers are written with up to 15 significant
                // digits, so 0.1 stays "0.1".
                if (v.typeId() != QMetaType::QString && v.typeId() != QMetaType::Bool &&
                    toNumber(v, &n))
                    field(QString::number(n, 'g', 15));
                else
                    field(formatValue(v, {}));
            } else
                field(formatValue(v, {}));
        }
        out += "\r\n";
        // The buffer is flushed once it passes 1 MiB, keeping memory bounded on large reports.
        if (out.size() > (1 << 20)) {
            file.write(out);
            out.clear();
        }
    }
    // Writes whatever is left, possibly nothing, before committing.
    file.write(out);
    file.commit();
}

} // namespace pelmar::engine
