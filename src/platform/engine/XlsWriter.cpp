// Excel 97-2003 workbooks: our own BIFF8 records in the compound-file
// container that libgsf writes.  The report's rows become rows, one column
// per report column, numbers as numbers and dates as dates.
// glib's headers come before Qt's: Qt's keyword macros clash with them.
#include "platform/Error.h"
#include "platform/ReplacingFile.h"
#include "platform/engine/Document.h"
#include "platform/engine/Exporters.h"
#include "platform/engine/Format.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#include <optional>
#include <unistd.h>

namespace pelmar::engine {

namespace {

// Accumulates BIFF8 records, each a little-endian 16-bit id and 16-bit body length followed by the
// body. The static helpers build bodies in the same little-endian layout.
class Biff {
public:
    QByteArray data;

    void record(quint16 id, const QByteArray& body) {
        u16(id);
        u16(quint16(body.size()));
        data += body;
    }

    void u16(quint16 v) {
        char b[2] = {char(v & 0xFF), char(v >> 8)};
        data.append(b, 2);
    }

    static void put16(QByteArray& a, quint16 v) {
        char b[2] = {char(v & 0xFF), char(v >> 8)};
        a.append(b, 2);
    }
    static void put32(QByteArray& a, quint32 v) {
        char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
        a.append(b, 4);
    }
    static bool latin1Only(QStringView s) {
        for (QChar c : s)
            if (c.unicode() > 0xFF)
                return false;
        return true;
    }
    // Characters after their flag byte: compressed (8-bit) when every character allows.
    static void putChars(QByteArray& a, QStringView s) {
        if (latin1Only(s)) {
            a += char(0);
            for (QChar c : s)
                a += char(c.unicode());
        } else {
            a += char(1);
            for (QChar c : s)
                put16(a, c.unicode());
        }
    }
    // Strings longer than 255 characters are cut to 255, so the count byte and the characters that
    // follow always agree.
    static QByteArray shortString(QStringView s) // 8-bit length
    {
        QByteArray a;
        a += char(std::min<qsizetype>(s.size(), 255));
        putChars(a, s.left(255));
        return a;
    }
    // Takes an 8-bit or a 16-bit character form per string, whichever putChars picks, so the byte
    // size depends on content, not only on the length.
    static QByteArray longString(QStringView s) // 16-bit length
    {
        QByteArray a;
        put16(a, quint16(s.size()));
        putChars(a, s);
        return a;
    }
};

// The globals block calls this with type 0x0005 and each sheet with 0x0010. The other fields are
// the same in every case.
QByteArray bof(quint16 type) {
    QByteArray b;
    Biff::put16(b, 0x0600);
    Biff::put16(b, type);
    Biff::put16(b, 0x0DBB);
    Biff::put16(b, 0x07CC);
    Biff::put32(b, 0);
    Biff::put32(b, 0x06);
    return b;
}

// Weight 700 is bold and 400 normal. Every font is 10-point Arial and differs only in weight.
QByteArray font(bool bold) {
    QByteArray b;
    Biff::put16(b, 200); // 10 points in twips
    Biff::put16(b, 0);
    Biff::put16(b, 0x7FFF); // automatic colour
    Biff::put16(b, bold ? 700 : 400);
    Biff::put16(b, 0);
    b += char(0);
    b += char(0);
    b += char(0);
    b += char(0);
    return b + Biff::shortString(u"Arial");
}

// Builds one cell-format record from a font index and a number-format index. The index of each
// record in xfs is what cells refer to, so records are only ever appended.
QByteArray xf(quint16 fontIndex, quint16 formatIndex, bool style, int align) {
    QByteArray b;
    Biff::put16(b, fontIndex);
    Biff::put16(b, formatIndex);
    Biff::put16(b, style ? 0xFFF5 : 0x0001);
    b += char(0x20 | (align & 7)); // bottom, horizontal alignment
    b += char(0);
    b += char(0);
    b += char(style ? 0 : 0xF8);
    Biff::put32(b, 0);
    Biff::put32(b, 0);
    Biff::put16(b, 0x20C0);
    return b;
}

// Counts days from 1899-12-30, so 1900-03-01 gives 61. Dates before that day give negative
// numbers.
double excelDate(const QDate& d) {
    return double(QDate(1899, 12, 30).daysTo(d));
}

double excelDateTime(const QDateTime& dt) {
    // Adds the time as a fraction of a day, so noon adds 0.5.
    return excelDate(dt.date()) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

QString excelFormat(const QString& f) {
    // Templates write minutes as nn; Excel reads mm after hours as minutes.
    QString s = f;
    // Every "nn" is replaced, including any inside quoted text in the format.
    s.replace(QStringLiteral("nn"), QStringLiteral("mm"));
    return s;
}

} // namespace

// Builds the whole style table before any sheet is written, then writes each sheet in two passes
// over the rows. The first pass learns each sheet's byte size, because the workbook's sheet list
// comes first and must give each sheet's position.
void writeXls(const Document& doc, const QString& fileName) {
    const int nCols = doc.sheetColumnCount();
    // Number formats: 164 and up are ours.
    QStringList customFormats;
    // The same format string always gets the same index. An empty format means index 0, and the
    // first custom format gets 164, so here dateFormat is 164 and dateTimeFormat 165.
    auto formatIndex = [&](const QString& f) -> quint16 {
        if (f.isEmpty())
            return 0;
        int i = int(customFormats.indexOf(f));
        if (i < 0) {
            customFormats << f;
            i = int(customFormats.size()) - 1;
        }
        return quint16(164 + i);
    };
    const quint16 dateFormat = formatIndex(QStringLiteral("mm/dd/yyyy"));
    const quint16 dateTimeFormat = formatIndex(QStringLiteral("mm/dd/yyyy hh:mm"));
    // Cell styles: 15 General, 16 bold, 17 date, 18 date and time, then per column plain and bold.
    QList<QByteArray> xfs;
    // The first 15 records are style records. The cell formats start at 15, matching the indices
    // named below.
    for (int i = 0; i < 15; ++i)
        xfs << xf(0, 0, true, 0);
    // Font index 5 is the bold font, written fifth in the globals.
    xfs << xf(0, 0, false, 0) << xf(5, 0, false, 0) << xf(0, dateFormat, false, 0)
        << xf(0, dateTimeFormat, false, 0);
    const quint16 xfGeneral = 15, xfBold = 16, xfDate = 17, xfDateTime = 18;
    // Per column, for the main report (part 0) and each subreport's block.
    QList<QList<quint16>> partXf, partBoldXf;
    QList<QList<bool>> partNumeric, partDate;
    // The loop runs from 0 to sheetParts.size() inclusive: part 0 plus one part per subreport.
    // Each column gets a plain and a bold record carrying its number format. With 3 columns, part
    // 0's column 0 uses 19 and 20 and column 1 uses 21 and 22.
    for (int part = 0; part <= doc.sheetParts.size(); ++part) {
        QList<quint16> colXf, colBoldXf;
        QList<bool> colNumeric, colDate;
        for (int c = 0; c < nCols; ++c) {
            const QString f = excelFormat(doc.sheetFormatsOf(part).value(c));
            const bool numeric = !f.isEmpty() && isNumberFormat(f);
            const bool date = !f.isEmpty() && isDateFormat(f);
            colNumeric << numeric;
            colDate << date;
            const quint16 fi = formatIndex(f);
            const int align = numeric ? 3 : 0;
            colXf << quint16(xfs.size());
            xfs << xf(0, fi, false, align);
            colBoldXf << quint16(xfs.size());
            xfs << xf(5, fi, false, align);
        }
        partXf << colXf;
        partBoldXf << colBoldXf;
        partNumeric << colNumeric;
        partDate << colDate;
    }

    // Figures of label-and-figure lines keep their own format.
    QList<quint16> rowXf, rowBoldXf;
    // A row's format number is 1-based into these lists, and 0 means the row has none.
    for (const QString& f : doc.rowFormats) {
        const quint16 fi = formatIndex(excelFormat(f));
        rowXf << quint16(xfs.size());
        xfs << xf(0, fi, false, 3);
        rowBoldXf << quint16(xfs.size());
        xfs << xf(5, fi, false, 3);
    }

    // Column widths from the headings and the first rows.
    QList<int> widths(nCols, 8);
    // At most the first 3000 rows are measured. Title and group-header rows are skipped because
    // they fill only the first column. Widths start at 8, add 2 characters of margin and are
    // capped at 60.
    const size_t sample = std::min<size_t>(doc.sheetRows.size(), 3000);
    auto sampled = doc.sheetRows.begin();
    for (size_t r = 0; r < sample; ++r, ++sampled) {
        const SheetRow& row = *sampled;
        if (row.kind == SheetRow::Title || row.kind == SheetRow::GroupHeader)
            continue;
        for (int c = 0; c < nCols; ++c) {
            const QVariant v = doc.sheetCell(row, c);
            if (!v.isNull())
                widths[c] =
                    std::max(widths[c],
                             int(formatValue(v, doc.sheetFormatsOf(row.part).value(c)).size()) + 2);
        }
    }
    for (int& w : widths)
        w = std::min(w, 60);

    // Sheets: 65,536 rows each; the heading row starts every further sheet.
    std::optional<SheetRow> heading;
    // The first Heading row anywhere is the one repeated on later sheets.
    for (const SheetRow& r : doc.sheetRows)
        if (r.kind == SheetRow::Heading) {
            heading = r;
            break;
        }
    struct Plan {
        size_t first = 0, count = 0;
        bool repeatHeading = false;
        quint32 size = 0;
    };
    QList<Plan> plans;
    {
        size_t next = 0;
        const size_t total = doc.sheetRows.size();
        // The do-while always makes at least one sheet, even with no rows. Every later sheet
        // spends one row slot on the heading when there is one. With 70,000 rows and 65,536 per
        // sheet, the first sheet takes 65,536 rows and the second takes the heading plus 4,464
        // rows.
        do {
            Plan p;
            p.repeatHeading = !plans.isEmpty() && heading;
            p.first = next;
            p.count = std::min(total - next, size_t(kXlsRowsPerSheet) - (p.repeatHeading ? 1 : 0));
            next += p.count;
            plans << p;
        } while (next < total);
    }
    // A sheet is made twice: once to learn its size (the workbook's sheet list
    // comes first and gives each sheet's place), once to write it, so no
    // sheet is ever held whole in memory.
    using Sink = std::function<void(const QByteArray&)>;
    // The rows are read forward, one sheet after another, by one reader a pass.
    struct Rows {
        SheetRows::const_iterator at;
        // The first row of a pass must not advance the iterator, but each later one must. This
        // lets one Rows value carry on from sheet to sheet, while each pass needs its own starting
        // at begin().
        bool started = false; // at is the last row written, not the next
    };
    // Sheets must be emitted in plan order and must yield the same bytes in both passes, or the
    // positions in the sheet list would point at the wrong offsets.
    auto emitSheet = [&](const Plan& plan, bool first, Rows& next, const Sink& sink) {
        Biff s;
        s.data.reserve(1 << 17);
        auto flush = [&] {
            sink(s.data);
            s.data.clear();
        };
        s.record(0x0809, bof(0x0010));
        const size_t nRows = plan.count + (plan.repeatHeading ? 1 : 0);
        QByteArray dim;
        Biff::put32(dim, 0);
        Biff::put32(dim, quint32(nRows));
        Biff::put16(dim, 0);
        Biff::put16(dim, quint16(nCols));
        Biff::put16(dim, 0);
        s.record(0x0200, dim);
        for (int c = 0; c < nCols; ++c) {
            QByteArray ci;
            Biff::put16(ci, quint16(c));
            Biff::put16(ci, quint16(c));
            // The width field counts 1/256 of a character, so 8 characters become 2048.
            Biff::put16(ci, quint16(widths[c] * 256));
            Biff::put16(ci, xfGeneral);
            Biff::put16(ci, 0);
            Biff::put16(ci, 0);
            s.record(0x007D, ci);
        }
        QByteArray cell;
        for (size_t ri = 0; ri < nRows; ++ri) {
            const bool repeated = plan.repeatHeading && ri == 0;
            // The repeated heading comes from the saved copy, so it does not move the reader.
            if (!repeated && std::exchange(next.started, true))
                ++next.at;
            const SheetRow& row = repeated ? *heading : *next.at;
            // Every kind of row except details and titles is bold. Titles and group headers fill
            // only column 0.
            const bool bold = row.kind != SheetRow::Detail && row.kind != SheetRow::Title;
            const auto& colXf = partXf[row.part];
            const auto& colBoldXf = partBoldXf[row.part];
            const auto& colNumeric = partNumeric[row.part];
            const auto& colDate = partDate[row.part];
            const int cols =
                row.kind == SheetRow::Title || row.kind == SheetRow::GroupHeader ? 1 : nCols;
            for (int c = 0; c < cols; ++c) {
                const QVariant v = doc.sheetCell(row, c);
                if (v.isNull() || !v.isValid())
                    continue;
                cell.clear();
                Biff::put16(cell, quint16(ri));
                Biff::put16(cell, quint16(c));
                double number = 0;
                // A column without its own record falls back to General, or to Bold when the row
                // is bold.
                quint16 style = bold ? colBoldXf.value(c, xfBold) : colXf.value(c, xfGeneral);
                bool isNumber = false;
                // Date and date-time values become day numbers. They take the plain date styles
                // only when the column's own format is not already a date format. Strings and
                // booleans become numbers only in a numeric column outside the heading, and text
                // in a date column that parses as a date is stored as one.
                if (v.typeId() == QMetaType::QDate) {
                    number = excelDate(v.toDate());
                    isNumber = true;
                    if (!colDate.value(c))
                        style = xfDate;
                } else if (v.typeId() == QMetaType::QDateTime) {
                    number = excelDateTime(v.toDateTime());
                    isNumber = true;
                    if (!colDate.value(c))
                        style = xfDateTime;
                } else if (((v.typeId() != QMetaType::QString && v.typeId() != QMetaType::Bool) ||
                            (row.kind != SheetRow::Heading && colNumeric.value(c))) &&
                           toNumber(v, &number)) {
                    // A value typed as a number, or a text in a column of figures.
                    isNumber = true;
                } else if (row.kind != SheetRow::Heading && colDate.value(c) &&
                           toDate(v).isValid()) {
                    number = excelDate(toDate(v));
                    isNumber = true;
                }
                // Heading cells are always plain bold. A row's own format applies only to numbers
                // in columns that have no figure format of their own.
                if (row.kind == SheetRow::Heading)
                    style = xfBold;
                else if (isNumber && row.format && !colNumeric.value(c))
                    style = (bold ? rowBoldXf : rowXf).value(row.format - 1, style);
                Biff::put16(cell, style);
                if (isNumber) {
                    char b[8];
                    std::memcpy(b, &number, 8); // little-endian IEEE 754, as the format wants
                    cell.append(b, 8);
                    s.record(0x0203, cell);
                } else {
                    // A cell holds at most 255 characters in this record.
                    cell += Biff::longString(formatValue(v, {}).left(255));
                    s.record(0x0204, cell);
                }
            }
            // Hands the sink chunks of about 64 KiB, so a sheet is never held whole in memory.
            if (s.data.size() > (1 << 16))
                flush();
        }
        QByteArray w2;
        // The first sheet's flags differ from the others'. The shared record is otherwise the same
        // for every sheet.
        Biff::put16(w2, first ? 0x06B6 : 0x00B6);
        Biff::put16(w2, 0);
        Biff::put16(w2, 0);
        Biff::put32(w2, 0x40);
        Biff::put16(w2, 0);
        Biff::put16(w2, 0);
        Biff::put32(w2, 0);
        s.record(0x023E, w2);
        s.record(0x000A, {});
        flush();
    };
    {
        // This is the sizing pass: the sink only adds up the bytes.
        Rows rows{doc.sheetRows.begin()};
        for (int i = 0; i < plans.size(); ++i) {
            quint32 size = 0;
            emitSheet(plans[i], i == 0, rows,
                      [&](const QByteArray& b) { size += quint32(b.size()); });
            plans[i].size = size;
        }
    }

    // Passing positions is optional. A missing position is written as 0 in the same four bytes, so
    // globals({}) has the same size as the final block.
    auto globals = [&](const QList<quint32>& positions) {
        Biff g;
        g.record(0x0809, bof(0x0005));
        QByteArray cp;
        Biff::put16(cp, 1200);
        g.record(0x0042, cp);
        QByteArray w1;
        Biff::put16(w1, 0);
        Biff::put16(w1, 0);
        Biff::put16(w1, 0x3000);
        Biff::put16(w1, 0x1E00);
        Biff::put16(w1, 0x0038);
        Biff::put16(w1, 0);
        Biff::put16(w1, 0);
        Biff::put16(w1, 1);
        Biff::put16(w1, 0x0258);
        g.record(0x003D, w1);
        QByteArray dm;
        Biff::put16(dm, 0);
        g.record(0x0022, dm);
        for (int i = 0; i < 4; ++i)
            g.record(0x0031, font(false));
        g.record(0x0031, font(true)); // index 5: Excel skips index 4
        for (int i = 0; i < customFormats.size(); ++i) {
            QByteArray f;
            Biff::put16(f, quint16(164 + i));
            f += Biff::longString(customFormats[i]);
            g.record(0x041E, f);
        }
        for (const QByteArray& x : xfs)
            g.record(0x00E0, x);
        QByteArray st;
        Biff::put16(st, 0x8000);
        st += char(0);
        st += char(0xFF);
        g.record(0x0293, st);
        // Sheets are named "Report", then "Report (2)", "Report (3)" and so on.
        for (int i = 0; i < plans.size(); ++i) {
            QByteArray bs;
            Biff::put32(bs, positions.value(i));
            bs += char(0);
            bs += char(0);
            bs += Biff::shortString(i == 0 ? QStringLiteral("Report")
                                           : QStringLiteral("Report (%1)").arg(i + 1));
            g.record(0x0085, bs);
        }
        g.record(0x000A, {});
        return g.data;
    };
    const qsizetype globalsSize = globals({}).size();
    QList<quint32> positions;
    // Each sheet's position is its byte offset in the Workbook stream: the globals size plus the
    // sizes of all earlier sheets.
    quint32 pos = quint32(globalsSize);
    for (const Plan& p : plans) {
        positions << pos;
        pos += p.size;
    }
    const QByteArray head = globals(positions);

    gsf_init();
    ReplacingFile file(fileName);
    // The container writes into the file's own descriptor: by name it would
    // make a temporary file of its own beside the target.
    const int fd = ::dup(file.descriptor());
    // The stream is opened on a duplicate descriptor. Passing FALSE lets the stream close its
    // FILE, which closes only the duplicate and leaves the file's own descriptor open.
    FILE* descriptorStream = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (!descriptorStream) {
        const int cause = errno;
        if (fd >= 0)
            ::close(fd);
        file.fail(QString::fromLocal8Bit(std::strerror(cause)));
    }
    GsfOutput* out =
        gsf_output_stdio_new_FILE(QFile::encodeName(fileName).constData(), descriptorStream, FALSE);
    GsfOutfile* ole = gsf_outfile_msole_new(out);
    g_object_unref(out);
    GsfOutput* stream = gsf_outfile_new_child(ole, "Workbook", FALSE);
    auto write = [&](const QByteArray& bytes) {
        return gsf_output_write(stream, size_t(bytes.size()),
                                reinterpret_cast<const guint8*>(bytes.constData()));
    };
    // errno is cleared so that any value seen after the close comes from these writes.
    errno = 0;
    bool ok = write(head);
    Rows rows{doc.sheetRows.begin()};
    for (int i = 0; i < plans.size(); ++i)
        emitSheet(plans[i], i == 0, rows, [&](const QByteArray& b) { ok = ok && write(b); });
    gsf_output_close(stream);
    g_object_unref(stream);
    // The container writes the file when it closes; its error names the cause.
    const bool closed = gsf_output_close(GSF_OUTPUT(ole));
    const int cause = errno;
    const GError* outError = gsf_output_error(out);
    // The most specific cause wins: the stream's own error, then errno, then a fixed phrase.
    const QString reason = outError ? QString::fromUtf8(outError->message)
                           : cause  ? QString::fromLocal8Bit(std::strerror(cause))
                                    : QStringLiteral("the disk refused it");
    g_object_unref(ole);
    if (!ok || !closed)
        file.fail(reason);
    file.commit();
}

} // namespace pelmar::engine
