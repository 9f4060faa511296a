// Excel 97-2003 workbooks: our own BIFF8 records in the compound-file
// container that libgsf writes.  The report's rows become rows, one column
// per report column, numbers as numbers and dates as dates.
// glib's headers come before Qt's: Qt's keyword macros clash with them.
#include "engine/Document.h"
#include "engine/Exporters.h"
#include "engine/Format.h"
#include "platform/Error.h"
#include "platform/ReplacingFile.h"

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
    static QByteArray shortString(QStringView s) // 8-bit length
    {
        QByteArray a;
        a += char(std::min<qsizetype>(s.size(), 255));
        putChars(a, s.left(255));
        return a;
    }
    static QByteArray longString(QStringView s) // 16-bit length
    {
        QByteArray a;
        put16(a, quint16(s.size()));
        putChars(a, s);
        return a;
    }
};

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

double excelDate(const QDate& d) {
    return double(QDate(1899, 12, 30).daysTo(d));
}

double excelDateTime(const QDateTime& dt) {
    return excelDate(dt.date()) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

QString excelFormat(const QString& f) {
    // Templates write minutes as nn; Excel reads mm after hours as minutes.
    QString s = f;
    s.replace(QStringLiteral("nn"), QStringLiteral("mm"));
    return s;
}

// One report as a workbook.  Its number formats, cell styles, column widths
// and sheets are settled first; each sheet is then made twice, once to learn
// its size (the workbook's sheet list comes first and gives each sheet's
// place), once to write it, so no sheet is ever held whole in memory.
class XlsBook {
public:
    explicit XlsBook(const Document& doc);
    void write(const QString& fileName);

private:
    // Cell styles 15 General, 16 bold, 17 date, 18 date and time; the
    // columns' own come after them.
    static constexpr quint16 kXfGeneral = 15, kXfBold = 16, kXfDate = 17, kXfDateTime = 18;
    // One sheet: 65,536 rows at most, the heading row starting every further one.
    struct Plan {
        size_t first = 0, count = 0;
        bool repeatHeading = false;
        quint32 size = 0;
    };
    // The rows are read forward, one sheet after another, by one reader a pass.
    struct Rows {
        SheetRows::const_iterator at;
        bool started = false; // at is the last row written, not the next
    };
    // How the columns of the main report (part 0) or of one subreport's block look.
    struct PartColumns {
        QList<quint16> xf, boldXf;
        QList<bool> numeric, date;
    };
    struct Cell {
        bool isNumber = false;
        double number = 0;
        quint16 style = 0;
    };
    using Sink = std::function<void(const QByteArray&)>;

    quint16 formatIndex(const QString& f);
    void addStyles();
    void measureColumns();
    void planSheets();
    Cell cellOf(const SheetRow& row, int c, const QVariant& v, bool bold) const;
    void emitSheet(const Plan& plan, bool first, Rows& next, const Sink& sink) const;
    QByteArray globals(const QList<quint32>& positions) const;
    QByteArray workbookHead();
    void writeContainer(const QString& fileName, const QByteArray& head) const;

    const Document& doc_;
    const int nCols_;
    QStringList customFormats_; // number formats 164 and up
    QList<QByteArray> xfs_;
    QList<PartColumns> parts_;
    QList<quint16> rowXf_, rowBoldXf_; // figures of label-and-figure lines
    QList<int> widths_;
    std::optional<SheetRow> heading_;
    QList<Plan> plans_;
};

XlsBook::XlsBook(const Document& doc)
    : doc_(doc)
    , nCols_(doc.sheetColumnCount()) {
    addStyles();
    measureColumns();
    planSheets();
}

quint16 XlsBook::formatIndex(const QString& f) {
    if (f.isEmpty())
        return 0;
    int i = int(customFormats_.indexOf(f));
    if (i < 0) {
        customFormats_ << f;
        i = int(customFormats_.size()) - 1;
    }
    return quint16(164 + i);
}

void XlsBook::addStyles() {
    const quint16 dateFormat = formatIndex(QStringLiteral("mm/dd/yyyy"));
    const quint16 dateTimeFormat = formatIndex(QStringLiteral("mm/dd/yyyy hh:mm"));
    for (int i = 0; i < 15; ++i)
        xfs_ << xf(0, 0, true, 0);
    xfs_ << xf(0, 0, false, 0) << xf(5, 0, false, 0) << xf(0, dateFormat, false, 0)
         << xf(0, dateTimeFormat, false, 0);
    for (int part = 0; part <= doc_.sheetParts.size(); ++part) {
        PartColumns cols;
        for (int c = 0; c < nCols_; ++c) {
            const QString f = excelFormat(doc_.sheetFormatsOf(part).value(c));
            const bool numeric = !f.isEmpty() && isNumberFormat(f);
            cols.numeric << numeric;
            cols.date << (!f.isEmpty() && isDateFormat(f));
            const quint16 fi = formatIndex(f);
            const int align = numeric ? 3 : 0;
            cols.xf << quint16(xfs_.size());
            xfs_ << xf(0, fi, false, align);
            cols.boldXf << quint16(xfs_.size());
            xfs_ << xf(5, fi, false, align);
        }
        parts_ << cols;
    }
    for (const QString& f : doc_.rowFormats) {
        const quint16 fi = formatIndex(excelFormat(f));
        rowXf_ << quint16(xfs_.size());
        xfs_ << xf(0, fi, false, 3);
        rowBoldXf_ << quint16(xfs_.size());
        xfs_ << xf(5, fi, false, 3);
    }
}

// Column widths from the headings and the first rows.
void XlsBook::measureColumns() {
    widths_ = QList<int>(nCols_, 8);
    const size_t sample = std::min<size_t>(doc_.sheetRows.size(), 3000);
    auto sampled = doc_.sheetRows.begin();
    for (size_t r = 0; r < sample; ++r, ++sampled) {
        const SheetRow& row = *sampled;
        if (row.kind == SheetRow::Title || row.kind == SheetRow::GroupHeader)
            continue;
        for (int c = 0; c < nCols_; ++c) {
            const QVariant v = doc_.sheetCell(row, c);
            if (!v.isNull())
                widths_[c] = std::max(
                    widths_[c],
                    int(formatValue(v, doc_.sheetFormatsOf(row.part).value(c)).size()) + 2);
        }
    }
    for (int& w : widths_)
        w = std::min(w, 60);
}

void XlsBook::planSheets() {
    for (const SheetRow& r : doc_.sheetRows)
        if (r.kind == SheetRow::Heading) {
            heading_ = r;
            break;
        }
    size_t next = 0;
    const size_t total = doc_.sheetRows.size();
    do {
        Plan p;
        p.repeatHeading = !plans_.isEmpty() && heading_;
        p.first = next;
        p.count = std::min(total - next, size_t(kXlsRowsPerSheet) - (p.repeatHeading ? 1 : 0));
        next += p.count;
        plans_ << p;
    } while (next < total);
}

// A value typed as a number or a date is one; so is a text in a column of
// figures or dates.  Headings are bold; figures of label-and-figure lines
// keep their own format.
XlsBook::Cell XlsBook::cellOf(const SheetRow& row, int c, const QVariant& v, bool bold) const {
    const PartColumns& cols = parts_[row.part];
    Cell cell;
    cell.style = bold ? cols.boldXf.value(c, kXfBold) : cols.xf.value(c, kXfGeneral);
    if (v.typeId() == QMetaType::QDate) {
        cell.number = excelDate(v.toDate());
        cell.isNumber = true;
        if (!cols.date.value(c))
            cell.style = kXfDate;
    } else if (v.typeId() == QMetaType::QDateTime) {
        cell.number = excelDateTime(v.toDateTime());
        cell.isNumber = true;
        if (!cols.date.value(c))
            cell.style = kXfDateTime;
    } else if (((v.typeId() != QMetaType::QString && v.typeId() != QMetaType::Bool) ||
                (row.kind != SheetRow::Heading && cols.numeric.value(c))) &&
               toNumber(v, &cell.number)) {
        cell.isNumber = true;
    } else if (row.kind != SheetRow::Heading && cols.date.value(c) && toDate(v).isValid()) {
        cell.number = excelDate(toDate(v));
        cell.isNumber = true;
    }
    if (row.kind == SheetRow::Heading)
        cell.style = kXfBold;
    else if (cell.isNumber && row.format && !cols.numeric.value(c))
        cell.style = (bold ? rowBoldXf_ : rowXf_).value(row.format - 1, cell.style);
    return cell;
}

void XlsBook::emitSheet(const Plan& plan, bool first, Rows& next, const Sink& sink) const {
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
    Biff::put16(dim, quint16(nCols_));
    Biff::put16(dim, 0);
    s.record(0x0200, dim);
    for (int c = 0; c < nCols_; ++c) {
        QByteArray ci;
        Biff::put16(ci, quint16(c));
        Biff::put16(ci, quint16(c));
        Biff::put16(ci, quint16(widths_[c] * 256));
        Biff::put16(ci, kXfGeneral);
        Biff::put16(ci, 0);
        Biff::put16(ci, 0);
        s.record(0x007D, ci);
    }
    QByteArray record;
    for (size_t ri = 0; ri < nRows; ++ri) {
        const bool repeated = plan.repeatHeading && ri == 0;
        if (!repeated && std::exchange(next.started, true))
            ++next.at;
        const SheetRow& row = repeated ? *heading_ : *next.at;
        const bool bold = row.kind != SheetRow::Detail && row.kind != SheetRow::Title;
        const int cols =
            row.kind == SheetRow::Title || row.kind == SheetRow::GroupHeader ? 1 : nCols_;
        for (int c = 0; c < cols; ++c) {
            const QVariant v = doc_.sheetCell(row, c);
            if (v.isNull() || !v.isValid())
                continue;
            const Cell cell = cellOf(row, c, v, bold);
            record.clear();
            Biff::put16(record, quint16(ri));
            Biff::put16(record, quint16(c));
            Biff::put16(record, cell.style);
            if (cell.isNumber) {
                char b[8];
                std::memcpy(b, &cell.number, 8); // little-endian IEEE 754, as the format wants
                record.append(b, 8);
                s.record(0x0203, record);
            } else {
                // A cell holds at most 255 characters in this record.
                record += Biff::longString(formatValue(v, {}).left(255));
                s.record(0x0204, record);
            }
        }
        if (s.data.size() > (1 << 16))
            flush();
    }
    QByteArray w2;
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
}

// The workbook's globals: code page, window, fonts, formats, styles and
// the list of sheets with each one's place in the stream.
QByteArray XlsBook::globals(const QList<quint32>& positions) const {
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
    for (int i = 0; i < customFormats_.size(); ++i) {
        QByteArray f;
        Biff::put16(f, quint16(164 + i));
        f += Biff::longString(customFormats_[i]);
        g.record(0x041E, f);
    }
    for (const QByteArray& x : xfs_)
        g.record(0x00E0, x);
    QByteArray st;
    Biff::put16(st, 0x8000);
    st += char(0);
    st += char(0xFF);
    g.record(0x0293, st);
    for (int i = 0; i < plans_.size(); ++i) {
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
}

// Measures every sheet, then gives the globals each one's place.
QByteArray XlsBook::workbookHead() {
    Rows rows{doc_.sheetRows.begin()};
    for (int i = 0; i < plans_.size(); ++i) {
        quint32 size = 0;
        emitSheet(plans_[i], i == 0, rows, [&](const QByteArray& b) { size += quint32(b.size()); });
        plans_[i].size = size;
    }
    QList<quint32> positions;
    quint32 pos = quint32(globals({}).size());
    for (const Plan& p : plans_) {
        positions << pos;
        pos += p.size;
    }
    return globals(positions);
}

void XlsBook::write(const QString& fileName) {
    writeContainer(fileName, workbookHead());
}

void XlsBook::writeContainer(const QString& fileName, const QByteArray& head) const {
    gsf_init();
    ReplacingFile file(fileName);
    // The container writes into the file's own descriptor: by name it would
    // make a temporary file of its own beside the target.
    const int fd = ::dup(file.descriptor());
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
    errno = 0;
    bool ok = write(head);
    Rows rows{doc_.sheetRows.begin()};
    for (int i = 0; i < plans_.size(); ++i)
        emitSheet(plans_[i], i == 0, rows, [&](const QByteArray& b) { ok = ok && write(b); });
    gsf_output_close(stream);
    g_object_unref(stream);
    // The container writes the file when it closes; its error names the cause.
    const bool closed = gsf_output_close(GSF_OUTPUT(ole));
    const int cause = errno;
    const GError* outError = gsf_output_error(out);
    const QString reason = outError ? QString::fromUtf8(outError->message)
                           : cause  ? QString::fromLocal8Bit(std::strerror(cause))
                                    : QStringLiteral("the disk refused it");
    g_object_unref(ole);
    if (!ok || !closed)
        file.fail(reason);
    file.commit();
}

} // namespace

void writeXls(const Document& doc, const QString& fileName) {
    XlsBook(doc).write(fileName);
}

} // namespace pelmar::engine
