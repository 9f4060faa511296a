// Excel workbooks (.xlsx): the sheet's XML is written row by row straight
// into a deflating zip, so memory stays flat however long the report.  Text
// goes in inline strings (a shared-string table would hold every text until
// the end).  Sheets hold 1,048,576 rows each; every further sheet starts with
// the heading row again.
#include "engine/Document.h"
#include "engine/Exporters.h"
#include "engine/Format.h"
#include "engine/ZipStream.h"
#include "platform/Error.h"
#include "platform/ReplacingFile.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <charconv>
#include <cmath>

namespace pelmar::engine {

namespace {

// The buffered sheet XML is passed to the zip once it grows past this many bytes (64 KiB), so at
// most about this much plus one row is held in memory.
constexpr qsizetype kFlushAt = 1 << 16;
// The longest text a cell holds.
constexpr qsizetype kMaxCellText = 32767;

// The 32-byte buffer is enough for the shortest round-trip form of any double, which needs at most
// about 24 characters.
void appendNumber(QByteArray& x, double n) {
    char b[32];
    const auto r = std::to_chars(b, b + sizeof b, n); // shortest text that reads back the same
    x.append(b, r.ptr - b);
}

// A quint64 has at most 20 decimal digits, so 24 bytes always suffice.
void appendInteger(QByteArray& x, quint64 n) {
    char b[24];
    const auto r = std::to_chars(b, b + sizeof b, n);
    x.append(b, r.ptr - b);
}

// XML text; control characters, which XML cannot hold, in Excel's _xHHHH_ form.
void appendEscaped(QByteArray& x, QByteArrayView utf8) {
    // Works byte by byte on UTF-8: every byte of a multibyte sequence is 0x80 or above, so it
    // fails the control test and is copied unchanged. For example, byte 0x01 becomes _x0001_,
    // while tab, newline and carriage return are kept as they are.
    for (const char ch : utf8) {
        switch (ch) {
        case '&':
            x += "&amp;";
            break;
        case '<':
            x += "&lt;";
            break;
        case '>':
            x += "&gt;";
            break;
        case '"':
            x += "&quot;";
            break;
        default:
            if (uchar(ch) < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') {
                char b[8];
                // "_xHHHH_" is 7 characters plus the terminating NUL, which exactly fills the
                // 8-byte buffer.
                std::snprintf(b, sizeof b, "_x%04X_", unsigned(uchar(ch)));
                x += b;
            } else {
                x += ch;
            }
        }
    }
}

// Converts a zero-based column number to letters in bijective base 26. For example, c=25 gives
// n=26, so 'Z'; c=26 gives n=27, so 'A', then n=1 puts another 'A' in front, giving "AA".
QByteArray columnName(int c) {
    QByteArray name;
    for (int n = c + 1; n > 0; n = (n - 1) / 26)
        name.prepend(char('A' + (n - 1) % 26));
    return name;
}

// Excel's serial date is the day count from 1899-12-30 plus the fraction of the day. For example,
// 1900-01-01 06:00 gives 2 + 0.25 = 2.25. Only the date and time fields are read, with no
// time-zone conversion.
double excelSerial(const QDateTime& dt) {
    return double(QDate(1899, 12, 30).daysTo(dt.date())) +
           dt.time().msecsSinceStartOfDay() / 86400000.0;
}

// Templates write minutes as nn; Excel reads mm after hours as minutes.
QString excelFormat(const QString& f) {
    // Every "nn" is replaced, so "hh:nn" becomes "hh:mm".
    return QString(f).replace(QStringLiteral("nn"), QStringLiteral("mm"));
}

// Cell styles: a font (plain or bold) and a number format, each pair once.
class Styles {
public:
    // Returns the cellXfs index for this font and format pair, adding it on first use. Index 0 is
    // the preset plain, General pair, so unstyled cells get 0 and cellStart leaves out their s
    // attribute.
    int xf(bool bold, const QString& format) {
        const int fmt = formatId(format);
        const auto key = qMakePair(bold, fmt);
        auto it = index_.constFind(key);
        if (it != index_.constEnd())
            return *it;
        xfs_ << key;
        index_.insert(key, int(xfs_.size()) - 1);
        return int(xfs_.size()) - 1;
    }

    // Font 0 is plain and font 1 is bold, which matches the fontId each xf writes. Custom number
    // formats are listed from id 164, in the same order formatId assigned them.
    QByteArray xml() const {
        QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                       "<styleSheet "
                       "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
        if (!formats_.isEmpty()) {
            x += "<numFmts count=\"" + QByteArray::number(formats_.size()) + "\">";
            for (int i = 0; i < formats_.size(); ++i) {
                x += "<numFmt numFmtId=\"" + QByteArray::number(164 + i) + "\" formatCode=\"";
                appendEscaped(x, formats_[i].toUtf8());
                x += "\"/>";
            }
            x += "</numFmts>";
        }
        x += "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family "
             "val=\"2\"/></font><font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family "
             "val=\"2\"/></font></fonts>"
             "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill>"
             "<patternFill patternType=\"gray125\"/></fill></fills>"
             "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border>"
             "</borders>"
             "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
             "borderId=\"0\"/></cellStyleXfs>";
        // The entries are written in the order xf() handed out their indices, so every s value in
        // the sheets points at the right entry.
        x += "<cellXfs count=\"" + QByteArray::number(xfs_.size()) + "\">";
        for (const auto& [bold, fmt] : xfs_)
            x += "<xf numFmtId=\"" + QByteArray::number(fmt) + "\" fontId=\"" +
                 QByteArray(bold ? "1" : "0") + "\" fillId=\"0\" borderId=\"0\" xfId=\"0\"" +
                 QByteArray(fmt ? " applyNumberFormat=\"1\"" : "") +
                 QByteArray(bold ? " applyFont=\"1\"" : "") + "/>";
        x += "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
             "builtinId=\"0\"/></cellStyles></styleSheet>";
        return x;
    }

private:
    // An empty format maps to built-in id 0 (General). Each new text gets the next id by a linear
    // search over the list, so the first distinct format is 164 and the second is 165.
    int formatId(const QString& format) {
        if (format.isEmpty())
            return 0;
        qsizetype i = formats_.indexOf(format);
        if (i < 0) {
            formats_ << format;
            i = formats_.size() - 1;
        }
        return 164 + int(i);
    }

    QStringList formats_; // ours start at 164
    // Starts with the default pair so that it sits at index 0; index_ is seeded to match.
    QList<QPair<bool, int>> xfs_{{false, 0}};
    QHash<QPair<bool, int>, int> index_{{{false, 0}, 0}};
};

// How each column of one part (the main report, or a subreport's block) is written.
struct PartColumns {
    // Indexed by column: plain and bold hold cellXfs indices, and numeric and date record what
    // kind of number format the column has.
    QList<int> plain, bold;
    QList<bool> numeric, date;
};

class XlsxSheets {
public:
    // All styles are fixed here, before any entry is written. This lets writeXlsx emit styles.xml
    // ahead of the sheets in the single forward zip stream, and writeRow only looks indices up.
    XlsxSheets(const Document& doc, ZipStream& zip)
        : doc_(doc)
        , zip_(zip)
        , columns_(doc.sheetColumnCount()) {
        prepareStyles();
        for (int c = 0; c < columns_; ++c)
            names_ << columnName(c);
        for (const SheetRow& row : doc_.sheetRows)
            if (row.kind == SheetRow::Detail) {
                // The level of the first Detail row, capped at 7, is used by levelOf for every
                // detail row.
                groups_ = std::min(7, int(row.level));
                break;
            }
        // The rows are read forward; the heading is kept to repeat on later sheets.
        qsizetype index = 0;
        for (const SheetRow& row : doc_.sheetRows) {
            if (row.kind == SheetRow::Heading) {
                heading_ = index;
                headingRow_ = row;
                break;
            }
            ++index;
        }
        for (const SheetRow& row : doc_.sheetRows)
            deepest_ = std::max(deepest_, levelOf(row));
    }

    // How many sheets the rows take.
    int sheetCount() const {
        // The heading row is counted in the total; on the first sheet it sits in its own place.
        const auto total = qsizetype(doc_.sheetRows.size());
        if (total <= kRowsPerSheet)
            return 1;
        // Each later sheet loses one row to the repeated heading. For example, 1,048,577 rows with
        // a heading give 1 + ceil(1 / 1,048,575) = 2 sheets, and the second holds the heading plus
        // the last row.
        const qsizetype perFurther = kRowsPerSheet - (heading_ >= 0 ? 1 : 0);
        return 1 + int((total - kRowsPerSheet + perFurther - 1) / perFurther);
    }

    void writeSheets() {
        // writeSheet moves next_ forward by exactly count rows per sheet, so the sheets must be
        // written in order. Resetting it here starts the pass over.
        next_ = doc_.sheetRows.begin();
        qsizetype next = 0;
        const auto total = qsizetype(doc_.sheetRows.size());
        for (int sheet = 0; sheet < sheetCount(); ++sheet) {
            const bool repeat = sheet > 0 && heading_ >= 0;
            // The first sheet takes up to 1,048,576 rows. A repeating sheet takes one fewer, so
            // heading plus rows still fit in the row limit.
            const qsizetype count = std::min(total - next, kRowsPerSheet - (repeat ? 1 : 0));
            // Named sheet1.xml, sheet2.xml and so on, the same numbering used by contentTypes and
            // workbookRelationships.
            zip_.beginEntry("xl/worksheets/sheet" + QByteArray::number(sheet + 1) + ".xml");
            writeSheet(sheet, next, count, repeat);
            zip_.endEntry();
            next += count;
        }
    }

    QByteArray stylesXml() const { return styles_.xml(); }

private:
    static constexpr qsizetype kRowsPerSheet = 1048576;

    // bold_ styles heading cells whatever their column format. date_ styles date values in columns
    // that have no date format.
    void prepareStyles() {
        bold_ = styles_.xf(true, {});
        date_ = styles_.xf(false, QStringLiteral("mm/dd/yyyy"));
        // Covers part indices 0 to sheetParts.size() inclusive, so row.part can index parts_
        // directly.
        for (int part = 0; part <= doc_.sheetParts.size(); ++part) {
            PartColumns p;
            for (int c = 0; c < columns_; ++c) {
                const QString f = excelFormat(doc_.sheetFormatsOf(part).value(c));
                p.plain << styles_.xf(false, f);
                p.bold << styles_.xf(true, f);
                p.numeric << (!f.isEmpty() && isNumberFormat(f));
                p.date << (!f.isEmpty() && isDateFormat(f));
            }
            parts_ << p;
        }
        // rowFormats entry i serves rows whose format is i + 1; see writeRow.
        for (const QString& f : doc_.rowFormats) {
            rowPlain_ << styles_.xf(false, excelFormat(f));
            rowBold_ << styles_.xf(true, excelFormat(f));
        }
    }

    // The outline: details one level under their innermost group; a
    // subreport's block stays outside the main report's outline.
    int levelOf(const SheetRow& row) const {
        if (row.part != 0)
            return 0;
        if (row.kind == SheetRow::Detail)
            return groups_;
        if (row.kind == SheetRow::GroupHeader || row.kind == SheetRow::GroupFooter)
            return std::min(7, int(row.level));
        return 0;
    }

    // Writes into the shared xml_ buffer in this order: the view, the outline depth, the column
    // widths, then the rows, flushing to the zip as the buffer grows.
    void writeSheet(int sheet, qsizetype first, qsizetype count, bool repeatHeading) {
        QByteArray& x = xml_;
        x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
            "<sheetViews><sheetView ";
        if (sheet == 0)
            x += "tabSelected=\"1\" ";
        x += "workbookViewId=\"0\">";
        // The heading row stays in view above the rows it heads.
        const qsizetype frozen =
            repeatHeading
                ? 1
                : (heading_ >= first && heading_ < first + count ? heading_ - first + 1 : 0);
        if (frozen > 0) {
            const QByteArray rows = QByteArray::number(frozen);
            x += "<pane ySplit=\"" + rows + "\" topLeftCell=\"A" + QByteArray::number(frozen + 1) +
                 "\" activePane=\"bottomLeft\" state=\"frozen\"/><selection pane=\"bottomLeft\"/>";
        }
        x += "</sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"15\"";
        if (deepest_ > 0)
            x += " outlineLevelRow=\"" + QByteArray::number(deepest_) + "\"";
        x += "/><cols>";
        for (int c = 0; c < columns_; ++c) {
            x += "<col min=\"" + QByteArray::number(c + 1) + "\" max=\"" +
                 QByteArray::number(c + 1) + "\" width=\"";
            appendNumber(x, columnWidth(c));
            x += "\" customWidth=\"1\"/>";
        }
        x += "</cols><sheetData>";
        // Row numbers are 1-based and restart on each sheet.
        quint64 r = 1;
        if (repeatHeading)
            writeRow(headingRow_, r++);
        for (qsizetype i = 0; i < count; ++i, ++next_) {
            writeRow(*next_, r++);
            if (x.size() > kFlushAt) {
                zip_.write(x);
                x.resize(0);
            }
        }
        // Closing tags are appended and the remainder flushed, so the entry holds complete XML.
        x += "</sheetData></worksheet>";
        zip_.write(x);
        x.resize(0);
    }

    // In Excel's units (characters of the default font), as it rounds them.
    double columnWidth(int c) const {
        // Stored widths are divided by 5 into characters, with a minimum of 8. For example, the
        // default 60 gives 12 characters, then floor(84.5) + 5 = 89 pixels, then floor(89 / 7 *
        // 256) / 256 = 3254 / 256 = 12.7109375.
        const double characters = std::max(8.0, doc_.sheetWidths.value(c, 60) / 5.0);
        const double pixels = std::floor(characters * 7 + 0.5) + 5;
        return std::floor(pixels / 7 * 256) / 256;
    }

    void writeRow(const SheetRow& row, quint64 r) {
        QByteArray& x = xml_;
        x += "<row r=\"";
        appendInteger(x, r);
        x += '"';
        // The outlineLevel attribute is written only for a non-zero level, so level-0 rows stay
        // outside the outline.
        if (const int level = levelOf(row)) {
            x += " outlineLevel=\"";
            appendInteger(x, quint64(level));
            x += '"';
        }
        x += '>';
        // Every kind except Detail and Title is bold. Title and GroupHeader rows below write only
        // their first column.
        const bool bold = row.kind != SheetRow::Detail && row.kind != SheetRow::Title;
        const bool heading = row.kind == SheetRow::Heading;
        const PartColumns& p = parts_[row.part];
        const int cols =
            row.kind == SheetRow::Title || row.kind == SheetRow::GroupHeader ? 1 : columns_;
        for (int c = 0; c < cols; ++c) {
            const QVariant v = doc_.sheetCell(row, c);
            // Null or invalid values produce no cell element at all, which leaves a gap in the
            // row.
            if (v.isNull() || !v.isValid())
                continue;
            int style = heading ? bold_ : bold ? p.bold[c] : p.plain[c];
            const int type = v.typeId();
            double n = 0;
            QDate d;
            // d is assigned only when the earlier tests pass, thanks to short-circuiting. A string
            // becomes a date only in a date-formatted column and only if toDate parses it;
            // otherwise it falls through to the number or text tests.
            if (type == QMetaType::QDate || type == QMetaType::QDateTime ||
                (!heading && p.date[c] && type == QMetaType::QString &&
                 (d = toDate(v)).isValid())) {
                const QDateTime dt = type == QMetaType::QDateTime
                                         ? v.toDateTime()
                                         : QDateTime(d.isValid() ? d : v.toDate(), QTime(0, 0));
                // A date-formatted column keeps its own style; any other column uses date_
                // (mm/dd/yyyy) so the serial does not show as a bare number.
                numberCell(c, r, p.date[c] ? style : date_, excelSerial(dt));
            } else if (!heading && type != QMetaType::Bool &&
                       (type != QMetaType::QString || p.numeric[c]) && toNumber(v, &n) &&
                       std::isfinite(n)) {
                // The row's format applies only where the column has no number format of its own.
                // row.format is 1-based, and an index out of range keeps the column style.
                if (row.format && !p.numeric[c])
                    style = (bold ? rowBold_ : rowPlain_).value(row.format - 1, style);
                numberCell(c, r, style, n);
            } else {
                textCell(c, r, style, formatValue(v, {}));
            }
        }
        x += "</row>";
    }

    // Leaves the tag open after the closing quote, so the caller appends either a type attribute
    // or '>'.
    void cellStart(int c, quint64 r, int style) {
        QByteArray& x = xml_;
        x += "<c r=\"";
        x += names_[c];
        appendInteger(x, r);
        if (style) {
            x += "\" s=\"";
            appendInteger(x, quint64(style));
        }
        x += '"';
    }

    void numberCell(int c, quint64 r, int style, double n) {
        cellStart(c, r, style);
        xml_ += "><v>";
        appendNumber(xml_, n);
        xml_ += "</v></c>";
    }

    void textCell(int c, quint64 r, int style, const QString& text) {
        cellStart(c, r, style);
        // Longer text is cut to its first 32767 UTF-16 units.
        const QString kept = text.left(kMaxCellText);
        // xml:space="preserve" is added only when the text starts or ends with whitespace, so that
        // whitespace is not dropped when the file is read.
        const bool spaced = !kept.isEmpty() && (kept.front().isSpace() || kept.back().isSpace());
        xml_ +=
            spaced ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">" : " t=\"inlineStr\"><is><t>";
        appendEscaped(xml_, kept.toUtf8());
        xml_ += "</t></is></c>";
    }

    const Document& doc_;
    ZipStream& zip_;
    const int columns_;
    Styles styles_;
    // Indices into the cellXfs list; both are set in prepareStyles.
    int bold_ = 0, date_ = 0;
    QList<PartColumns> parts_;
    QList<int> rowPlain_, rowBold_;
    QList<QByteArray> names_;
    int groups_ = 0;
    int deepest_ = 0;
    // -1 when no row is a Heading; sheetCount and writeSheet then add no repeated row and freeze
    // nothing.
    qsizetype heading_ = -1;
    SheetRow headingRow_;
    SheetRows::const_iterator next_; // the sheets take the rows in one forward pass
    QByteArray xml_;
};

QByteArray sheetName(int i) {
    // For example, the third sheet is named "Report (3)".
    return i == 0 ? QByteArray("Report") : "Report (" + QByteArray::number(i + 1) + ")";
}

QByteArray contentTypes(int sheets) {
    QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                   "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                   "<Default Extension=\"rels\" "
                   "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                   "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                   "<Override PartName=\"/xl/workbook.xml\" "
                   "ContentType=\"application/"
                   "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                   "<Override PartName=\"/xl/styles.xml\" "
                   "ContentType=\"application/"
                   "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
    // One Override per sheet, numbered from 1 like the entries writeSheets creates.
    for (int i = 0; i < sheets; ++i)
        x += "<Override PartName=\"/xl/worksheets/sheet" + QByteArray::number(i + 1) +
             ".xml\" ContentType=\"application/"
             "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    return x + "</Types>";
}

QByteArray packageRelationships() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
           "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
}

QByteArray workbook(int sheets) {
    QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                   "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                   "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                   "relationships\"><bookViews><workbookView/></bookViews><sheets>";
    // Sheet i gets both sheetId and rId equal to i + 1, which matches workbookRelationships.
    for (int i = 0; i < sheets; ++i)
        x += "<sheet name=\"" + sheetName(i) + "\" sheetId=\"" + QByteArray::number(i + 1) +
             "\" r:id=\"rId" + QByteArray::number(i + 1) + "\"/>";
    return x + "</sheets></workbook>";
}

QByteArray workbookRelationships(int sheets) {
    QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                   "<Relationships "
                   "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (int i = 0; i < sheets; ++i)
        x += "<Relationship Id=\"rId" + QByteArray::number(i + 1) +
             "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
             "worksheet\" Target=\"worksheets/sheet" +
             QByteArray::number(i + 1) + ".xml\"/>";
    // The styles relationship takes the id after the last sheet, so it never clashes with a
    // sheet's id.
    return x + "<Relationship Id=\"rId" + QByteArray::number(sheets + 1) +
           "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
           "styles\" Target=\"styles.xml\"/></Relationships>";
}

void writeEntry(ZipStream& zip, const QByteArray& name, const QByteArray& content) {
    zip.beginEntry(name);
    zip.write(content);
    zip.endEntry();
}

} // namespace

// Constructing XlsxSheets first gives the sheet count the first four entries need and settles
// styles.xml before any sheet is streamed.
void writeXlsx(const Document& doc, const QString& fileName) {
    ReplacingFile file(fileName);
    ZipStream zip(file);
    XlsxSheets sheets(doc, zip);
    const int count = sheets.sheetCount();
    writeEntry(zip, "[Content_Types].xml", contentTypes(count));
    writeEntry(zip, "_rels/.rels", packageRelationships());
    writeEntry(zip, "xl/workbook.xml", workbook(count));
    writeEntry(zip, "xl/_rels/workbook.xml.rels", workbookRelationships(count));
    writeEntry(zip, "xl/styles.xml", sheets.stylesXml());
    sheets.writeSheets();
    zip.finish();
    // Reached only after every entry and zip.finish() have returned; an exception thrown earlier
    // skips it.
    file.commit();
}

} // namespace pelmar::engine
