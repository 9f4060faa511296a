#pragma once
// A laid-out report: pages as compact drawing lists, the outline of group
// values, and the rows the spreadsheet writers export.

#include "engine/Template.h"
#include "platform/sql/RowBatch.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pelmar::engine {

struct Prim {
    enum Type : quint8 { Text, Line, Box, Image };
    Type type = Text;
    quint8 font = 0;
    quint8 align = AlignLeft;
    bool pageTokens = false;          // text holds {PageNumber} or {PageCount}
    float x = 0, y = 0, w = 0, h = 0; // points from the page's top left; Text: y is the baseline
    float lineWidth = 0.5f;
    quint32 color = 0;     // Box fill as 0xRRGGBB + 1, 0 for none; Image: index
    quint32 textStart = 0; // Text: its characters in the page's text
    quint32 textLength = 0;
};

// A page's texts share one buffer: a cell costs its characters, not an object.
struct Page {
    std::vector<Prim> prims;
    QString text;
    // Which part of the report (0 the main report, n its n-th subreport)
    // heads the page, and whose rows come first on it; -1 for none.
    qint16 headerPart = -1;
    qint16 firstPart = -1;
};

// A value that did not fit its box: shown as an overflow mark, or cut with an ellipsis.
struct LayoutIssue {
    enum Kind : quint8 { Overflow, Cut, Broken }; // Broken: wrapped inside a word
    Kind kind = Overflow;
    QString templateName; // the file, and the subreport's name after a colon
    QString section;
    QString element;
    int page = 0; // from 1
    QString text; // the whole value
    QString describe() const;
};

// The spreadsheet columns of a subreport's block.
struct SheetPart {
    QString name;
    QStringList headings;
    QStringList formats;
};

struct OutlineEntry {
    QString title;
    int level = 0;
    int page = 0;
    float y = 0;
};

struct SheetRow {
    enum Kind : quint8 { Title, Heading, GroupHeader, Detail, GroupFooter, GrandTotal };
    Kind kind = Detail;
    quint8 level = 0;   // group depth, 0 outside any group
    quint8 part = 0;    // 0 the main report, n the block of its n-th subreport
    quint8 format = 0;  // n: rowFormats[n - 1] for its figures outside numeric columns
    int dataRow = -1;   // Detail: index into the report's rows
    QVariantList cells; // every other kind
};

// The spreadsheet rows of a report, in order.  The first few thousand are
// kept in memory; a long report's further rows go to a temporary file as
// they come, compactly, so a sheet of a million rows costs disk, not memory.
// Read them forward, any number of times.
class SheetRows {
    struct Reader;

public:
    SheetRows();
    ~SheetRows();
    SheetRows(const SheetRows&) = delete;
    SheetRows& operator=(const SheetRows&) = delete;

    void push_back(SheetRow row);
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = SheetRow;
        using difference_type = std::ptrdiff_t;
        using pointer = const SheetRow*;
        using reference = const SheetRow&;
        const_iterator() = default;
        const SheetRow& operator*() const;
        const SheetRow* operator->() const { return &**this; }
        const_iterator& operator++();
        bool operator==(const const_iterator& o) const { return index() == o.index(); }

    private:
        friend class SheetRows;
        size_t index() const;
        std::shared_ptr<Reader> reader_; // shared by copies: one forward pass
        size_t end_ = 0;
    };
    const_iterator begin() const;
    const_iterator end() const;

    // How many rows stay in memory before the rest go to the file.
    static constexpr size_t kKept = 4096;

private:
    void writePending() const;

    std::vector<SheetRow> kept_;
    size_t count_ = 0;
    struct Spill;
    std::unique_ptr<Spill> spill_;
};

struct FilledReport;
class Document;

// Lays out again, when asked, a page that a layout did not keep: from the
// state it noted where the page began (row, running totals, place on the
// page) and the report's rows, which it keeps.
class PageSource {
public:
    virtual ~PageSource() = default;
    virtual const Page& page(const Document& doc, int index) = 0;
    // The rows the pages were laid out from, to lay them out again whole.
    virtual const FilledReport& report() const = 0;
    // Whether every page of the finished report can be read back as laid
    // out: outputs then write them instead of laying the report out again.
    virtual bool holdsEveryPage(const Document&) const { return false; }
    // Whether page index may hold text (foldedUtf8: text case-folded), by
    // the page's texts noted as it was laid out; nullopt where none were.
    virtual std::optional<bool> mayHold(const Document&, int, const QString&,
                                        const QByteArray&) const {
        return std::nullopt;
    }
    // How many pages were laid out again so far.
    virtual int pagesLaidOutAgain() const { return 0; }
};

class Document {
public:
    double pageWidth = 612, pageHeight = 792;
    QList<FontSpec> fonts;
    std::vector<Page> pages;
    QList<OutlineEntry> outline;
    QList<QImage> images;

    // Spreadsheet form.
    QStringList sheetHeadings;
    QStringList sheetFormats;
    QList<double> sheetWidths;
    QList<int> sheetSourceColumns; // record set column of each sheet column, -1 if none
    SheetRows sheetRows;
    std::shared_ptr<const QList<QVariantList>> data;
    std::shared_ptr<const RowTable> table; // or the rows read compactly
    QList<SheetPart> sheetParts;           // part n is sheetParts[n - 1]
    QStringList rowFormats;

    // What did not fit, in page order.
    QList<LayoutIssue> issues;

    const QStringList& sheetFormatsOf(int part) const {
        return part > 0 && part <= sheetParts.size() ? sheetParts[part - 1].formats : sheetFormats;
    }
    int sheetColumnCount() const {
        qsizetype n = sheetHeadings.size();
        for (const SheetPart& p : sheetParts)
            n = std::max(n, p.headings.size());
        return std::max(1, int(n));
    }

    std::atomic<bool> complete{false};

    QVariant sheetCell(const SheetRow& row, int column) const {
        if (row.kind == SheetRow::Detail && row.dataRow >= 0) {
            const int c = sheetSourceColumns.value(column, -1);
            if (c < 0)
                return {};
            if (data)
                return (*data)[row.dataRow].value(c);
            if (table) {
                const size_t at = table->batchOfRow(row.dataRow);
                const auto batch = table->batch(at);
                return c < batch->columnCount()
                           ? batch->value(int(row.dataRow - table->firstRowOf(at)), c)
                           : QVariant();
            }
            return {};
        }
        return row.cells.value(column);
    }

    // Streaming: each finished page goes to pageDone (with its index) and is
    // dropped; pages then holds only the page being laid out.
    std::function<void(Page&, int)> pageDone;
    int pagesDone = 0;
    void releasePages();

    int pageCount() const { return pagesDone + int(pages.size()); }
    // Set where only a few finished pages are kept (the viewer's): it lays
    // out again any other.
    std::shared_ptr<PageSource> pageSource;
    // Page pageIndex (from 0), kept or laid out again.  The reference holds
    // until other pages are asked for.
    const Page& page(int pageIndex) const;
    // The text of a primitive as laid out, page tokens unfilled.
    QStringView textOf(const Prim& p, int pageIndex) const {
        return QStringView(page(pageIndex).text).mid(p.textStart, p.textLength);
    }
    // The text of a primitive with the page tokens filled in.
    QString resolvedText(const Prim& p, int pageIndex) const;
    // The first text primitive from page fromPage's primitive fromPrim up to
    // (not including) page toPage that holds text, ignoring case, as
    // {page, primitive}; {-1, -1} for none.  Pages whose noted texts lack it
    // are passed over unread.
    std::pair<int, int> find(const QString& text, int fromPage, int fromPrim, int toPage) const;
};

} // namespace pelmar::engine
