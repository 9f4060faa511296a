#include "engine/Layout.h"

#include "engine/Format.h"
#include "engine/TextMetrics.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/ScratchFile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QVarLengthArray>
#include <cmath>
#include <cstring>
#include <limits>

Q_LOGGING_CATEGORY(lcLayout, "pelmar.layout")

namespace pelmar::engine {

QString LayoutIssue::describe() const {
    return QStringLiteral("%1, %2, %3, page %4: %5 \"%6\"")
        .arg(templateName, section, element)
        .arg(page)
        .arg(kind == Overflow ? QStringLiteral("does not fit, shown as ###")
             : kind == Cut    ? QStringLiteral("cut")
                              : QStringLiteral("broken inside a word"),
             text);
}

QString Document::resolvedText(const Prim& p, int pageIndex) const {
    const QStringView t = textOf(p, pageIndex);
    if (!p.pageTokens)
        return QString::fromRawData(t.data(), t.size());
    QString s = t.toString();
    s.replace(QStringLiteral("{PageNumber}"), QString::number(pageIndex + 1));
    s.replace(QStringLiteral("{PageCount}"),
              complete ? QString::number(pageCount()) : QStringLiteral("?"));
    return s;
}

std::pair<int, int> Document::find(const QString& text, int fromPage, int fromPrim,
                                   int toPage) const {
    if (text.isEmpty())
        return {-1, -1};
    const QByteArray folded = text.toCaseFolded().toUtf8();
    for (int pi = std::max(0, fromPage); pi < std::min(toPage, pageCount()); ++pi) {
        const size_t first = pi == fromPage ? size_t(std::max(0, fromPrim)) : 0;
        if (first == 0 && pageSource) {
            const std::optional<bool> may = pageSource->mayHold(*this, pi, text, folded);
            if (may && !*may)
                continue;
        }
        const auto& prims = page(pi).prims;
        for (size_t i = first; i < prims.size(); ++i)
            if (prims[i].type == Prim::Text &&
                resolvedText(prims[i], pi).contains(text, Qt::CaseInsensitive))
                return {pi, int(i)};
    }
    return {-1, -1};
}

void Document::releasePages() {
    if (!pageDone)
        return;
    for (Page& page : pages)
        pageDone(page, pagesDone++);
    pages.clear();
}

namespace {

// The rows of a report one at a time, from what it read: values given whole,
// a compact table, or a cursor still reading (whose batches may be kept).
class RowReader {
public:
    explicit RowReader(const FilledReport& r)
        : rows_(r.rows.get())
        , table_(r.table.get())
        , cursor_(r.cursor.get())
        , keep_(r.keep.get()) {}

    // Whether a row is left, reading the next batch if it must.
    bool atEnd() {
        if (rows_)
            return at_ >= rows_->size();
        while (!batch_ || inBatch_ >= batch_->rowCount()) {
            if (table_ && nextBatch_ < table_->batchCount()) {
                batch_ = table_->batch(nextBatch_++);
            } else if (cursor_ && !table_) {
                batch_ = cursor_->next();
                if (batch_) {
                    ++nextBatch_;
                    if (keep_)
                        keep_->append(batch_);
                }
            } else {
                batch_.reset();
            }
            inBatch_ = 0;
            if (!batch_)
                return true;
        }
        return false;
    }

    // Where the reader stands, to read on from there again later in the
    // rows as kept (the table, or the batches kept from the cursor).
    struct Position {
        qsizetype at = 0;
        size_t nextBatch = 0;
        int inBatch = 0;
    };
    Position position() const { return {at_, nextBatch_, inBatch_}; }
    void seek(const Position& p) {
        at_ = p.at;
        nextBatch_ = p.nextBatch;
        inBatch_ = p.inBatch;
        batch_ = table_ && p.nextBatch > 0 ? table_->batch(p.nextBatch - 1) : nullptr;
    }

    bool next(QVariantList& row) {
        if (atEnd())
            return false;
        if (rows_)
            row = (*rows_)[at_++];
        else
            batch_->read(inBatch_++, row);
        return true;
    }

    // Whether a row can be found again by its number once read.
    bool kept() const { return !cursor_ || table_ || keep_; }

private:
    const QList<QVariantList>* rows_;
    const RowTable* table_;
    RowSource* cursor_;
    RowTable* keep_;
    qsizetype at_ = 0;
    std::shared_ptr<const RowBatch> batch_;
    int inBatch_ = 0;
    size_t nextBatch_ = 0;
};

struct Piece {
    enum Kind { Literal, Field, Param, Company, PageToken, PrintDate } kind;
    QString text;
    int column = -1;
};

struct Acc {
    double sum = 0, min = std::numeric_limits<double>::max(),
           max = std::numeric_limits<double>::lowest();
    qint64 count = 0;
    void add(const QVariant& v) {
        if (v.isNull())
            return;
        ++count;
        double x;
        if (toNumber(v, &x)) {
            sum += x;
            min = std::min(min, x);
            max = std::max(max, x);
        }
    }
    QVariant value(const QString& func) const {
        if (func == "count")
            return count;
        if (count == 0)
            return func == "sum" ? QVariant(0.0) : QVariant();
        if (func == "avg")
            return sum / double(count);
        if (func == "min")
            return min;
        if (func == "max")
            return max;
        return sum;
    }
};

// The running state of a page flow, shared by a report and its subreports.
struct Flow {
    Document* doc = nullptr;
    double top = 0, bottom = 0, y = 0;
    bool pageOpen = false;
    double pageStartY = 0;
    bool deferPageHeader = false;
    std::function<void()> onNewPage;   // draws the page header
    std::function<void()> onClosePage; // draws the page footer
    std::function<void()> continued;   // the one line that opens every later page
    // Where pages are laid out again when shown: the main report between
    // two rows, and each page as it opens.
    std::function<void()> betweenRows;
    std::function<void(int)> pageOpened;
};

// The state of a report's layout between two of its rows: what laying out
// a page again from there needs.
struct Checkpoint {
    int openPage = -1; // the page being laid out; -1 before the report's first
    int next = 0;      // rows done
    QVariantList row;  // the last of them, for the group breaks
    std::vector<std::vector<Acc>> accs;
    RowReader::Position at;
    double y = 0, pageStartY = 0;
    bool deferPageHeader = false;
    int openGroups = 0;                  // groups whose rows go on
    std::vector<QVariantList> groupRows; // the first row of each
};

// The smallest size a figure is shrunk to before it shows as an overflow mark.
constexpr double kFloorSize = 6.0;
const QString kOverflowMark = QStringLiteral("###");
const QString kEllipsis = QStringLiteral("...");

class Filler {
public:
    Filler(const FilledReport& r, Flow& flow, SheetRows* sheet, bool main, int part = 0,
           const QString& name = {})
        : r_(r)
        , t_(*r.tmpl)
        , flow_(flow)
        , sheet_(sheet)
        , main_(main)
        , part_(part)
        , reader_(r) {
        templateName_ = QFileInfo(t_.path).fileName();
        if (!name.isEmpty())
            templateName_ += QStringLiteral(": ") + name;
        for (int i = 0; i < r_.columns.size(); ++i)
            columnIndex_.insert(r_.columns[i].toLower(), i);
        Document& doc = *flow_.doc;
        for (const FontSpec& f : t_.fonts) {
            int i = int(doc.fonts.indexOf(f));
            if (i < 0) {
                doc.fonts << f;
                i = int(doc.fonts.size()) - 1;
            }
            fontMap_ << i;
        }
        for (const Group& g : t_.groups)
            groupColumns_ << column(g.field, 0, QStringLiteral("group"));
        // Every field that a total reads, at the report level and each group level.
        auto collect = [&](const Section& s) {
            for (const Element& e : s.elements)
                if ((e.kind == ElementKind::Total || e.kind == ElementKind::RunningTotal) &&
                    !accIndex_.contains(e.field.toLower())) {
                    accIndex_.insert(e.field.toLower(), int(accColumns_.size()));
                    accColumns_ << column(e.field, e.line, QStringLiteral("total"));
                }
        };
        collect(t_.reportHeader);
        collect(t_.pageHeader);
        collect(t_.detail);
        collect(t_.reportFooter);
        collect(t_.pageFooter);
        for (const Group& g : t_.groups) {
            collect(g.header);
            collect(g.footer);
        }
        accs_.assign(t_.groups.size() + 1, std::vector<Acc>(accColumns_.size()));
        // Check every section now so a wrong field name fails before any page.
        auto check = [&](const Section& s) {
            for (const Element& e : s.elements)
                compiled(e);
        };
        check(t_.reportHeader);
        check(t_.pageHeader);
        check(t_.detail);
        check(t_.reportFooter);
        check(t_.pageFooter);
        for (const Group& g : t_.groups) {
            check(g.header);
            check(g.footer);
        }
        // What a page that goes on with a group, or with this subreport,
        // opens with: the titles and headings again, marked as continued.
        for (const Group& g : t_.groups)
            continuedHeaders_.push_back(continuedCopy(g.header));
        continuedReportHeader_ = continuedCopy(t_.reportHeader);
        for (const Section& s : continuedHeaders_)
            check(s);
        check(continuedReportHeader_);
        groupRows_.resize(t_.groups.size());
        for (const QString& f : t_.sheetFields) {
            const auto it = columnIndex_.constFind(f.toLower());
            sheetSource_ << (it == columnIndex_.constEnd() ? -1 : *it);
        }
        planDetailSheet();
        continuedLine_.kind = ElementKind::Text;
        continuedLine_.text = t_.continued;
        continuedLine_.w = t_.contentWidth();
        continuedLine_.oneLine = true;
        FontSpec small = t_.fonts.value(0);
        small.size = std::max(kFloorSize, small.size - 1);
        small.bold = false;
        small.italic = true;
        continuedLine_.font = int(flow_.doc->fonts.indexOf(small));
        if (continuedLine_.font < 0) {
            flow_.doc->fonts << small;
            continuedLine_.font = int(flow_.doc->fonts.size()) - 1;
        }
    }

    // A detail of more than one line reaches the sheet whole: a form (its
    // figures on many lines) line by line, label beside figure; otherwise its
    // first line as the row and each further line as a row below it, each
    // figure under the column it stands under on the page.
    void planDetailSheet() {
        QList<double> lines;
        for (const Element& e : t_.detail.elements)
            if (e.kind == ElementKind::Field &&
                std::none_of(lines.begin(), lines.end(),
                             [&](double y) { return std::abs(y - e.y) <= 0.5; }))
                lines << e.y;
        if (lines.size() > 2) {
            formSheet_ = true;
            return;
        }
        if (lines.size() < 2)
            return;
        const double first = *std::min_element(lines.begin(), lines.end());
        for (const Element& e : t_.detail.elements) {
            if (e.y <= first + 0.5 || (e.kind != ElementKind::Field && e.kind != ElementKind::Text))
                continue;
            Element x = e;
            x.sheetColumn = -1;
            for (const Element& top : t_.detail.elements)
                if (std::abs(top.y - first) <= 0.5 && std::abs(top.x - e.x) < 1.5 &&
                    top.sheetColumn >= 0)
                    x.sheetColumn = top.sheetColumn;
            for (int c = 0; c < t_.columns.size() && x.sheetColumn < 0; ++c)
                if (t_.detail.elements.size() > c && std::abs(columnX(c) - e.x) < 6)
                    x.sheetColumn = c;
            extraLines_.elements << x;
        }
        extraLines_.kind = SectionKind::Detail;
    }

    double columnX(int c) const {
        double x = 0;
        for (int i = 0; i < c; ++i)
            x += t_.columns[i].width;
        return x;
    }

public:
    bool formSheet() const { return formSheet_; }

    // The main report's one line over every page after the first.
    void emitContinued() {
        if (t_.continued.isEmpty() || flow_.doc->pageCount() < 2)
            return;
        Stash stash(*this);
        Section& s = continuedSection_;
        if (s.elements.isEmpty()) {
            s.kind = SectionKind::PageHeader;
            s.elements << continuedLine_;
            s.height = flow_.doc->fonts[continuedLine_.font].size * 1.25 + 2;
        }
        directFonts_ = true;
        const double h = prepare(s, nullptr, false);
        place(s, flow_.y, h, false);
        directFonts_ = false;
        flow_.y += h;
    }

    void begin() {
        // The report header opens the first page, above its page header.
        if (main_)
            flow_.deferPageHeader = true;
        // A subreport without rows leaves no block on the sheet.
        if (sheet_ && (main_ || !reader_.atEnd())) {
            emitTitleRows();
            SheetRow h;
            h.kind = SheetRow::Heading;
            h.part = quint8(part_);
            if (!formSheet_)
                for (const QString& s : t_.sheetHeadings)
                    h.cells << s;
            if (!h.cells.isEmpty())
                sheet_->push_back(std::move(h));
        }
        if (!main_) {
            beginSubreport();
            return;
        }
        emitSection(t_.reportHeader, nullptr, -1);
        flow_.deferPageHeader = false;
        if (!flow_.pageOpen)
            newPage();
        else if (flow_.onNewPage)
            flow_.onNewPage();
        flow_.pageStartY = flow_.y;
        placeSubreports(QStringLiteral("header"));
    }

    // A subreport in the page flow: its title and headings stay with its
    // first rows, and a page it continues on carries its headings, not the
    // main report's.
    void beginSubreport() {
        savedNewPage_ = flow_.onNewPage;
        flow_.onNewPage = [this] {
            if (flow_.continued)
                flow_.continued();
        };
        const double head = prepare(t_.reportHeader, nullptr, true);
        double need = head + (t_.pageHeader.present ? t_.pageHeader.height : 0);
        if (!reader_.atEnd()) {
            for (const Group& g : t_.groups)
                need += g.header.height;
            need += t_.detail.height;
        }
        ensureRoom(need);
        if (t_.reportHeader.present || !t_.reportHeader.elements.isEmpty()) {
            place(t_.reportHeader, flow_.y, head);
            flow_.y += head;
        }
        if (t_.pageHeader.present)
            emitHeading(t_.pageHeader);
        flow_.onNewPage = [this] {
            if (flow_.continued)
                flow_.continued();
            if (!continuedReportHeader_.elements.isEmpty())
                emitHeading(continuedReportHeader_);
            if (t_.pageHeader.present)
                emitHeading(t_.pageHeader);
        };
    }

    // A section's copy whose title (its topmost text) says "(continued)".
    static Section continuedCopy(const Section& s) {
        Section c = s;
        Element* title = nullptr;
        for (Element& e : c.elements)
            if (e.kind == ElementKind::Text && !e.text.trimmed().isEmpty() &&
                (!title || e.y < title->y - 0.5 ||
                 (std::abs(e.y - title->y) <= 0.5 && e.x < title->x)))
                title = &e;
        if (title)
            title->text = title->text.trimmed() + QStringLiteral(" (continued)");
        return c;
    }

    void endSubreport() {
        if (!main_ && savedNewPage_)
            flow_.onNewPage = savedNewPage_;
    }

    // The headings of this part at the top of a page (or under its title).
    void emitHeading(const Section& s) {
        Stash stash(*this);
        Page& page = flow_.doc->pages.back();
        if (page.firstPart < 0 && page.headerPart < 0)
            page.headerPart = qint16(part_);
        const double h = prepare(s, nullptr, false);
        place(s, flow_.y, h, false);
        flow_.y += h;
    }

    // Processes rows until the document has reached pageTarget pages.
    bool run(int pageTarget) {
        const int groups = int(t_.groups.size());
        while (!finished_) {
            if (flow_.doc->pageCount() >= pageTarget)
                return false;
            if (main_ && flow_.betweenRows)
                flow_.betweenRows();
            // The previous row stays for the group breaks and the footers.
            std::swap(row_, prev_);
            if (!reader_.next(row_)) {
                std::swap(row_, prev_);
                break;
            }
            const QVariantList& row = row_;
            int level = groups;
            if (next_ == 0) {
                level = 0;
            } else {
                const QVariantList& prev = prev_;
                for (int k = 0; k < groups; ++k)
                    if (!sameKey(prev.value(groupColumns_[k]), row.value(groupColumns_[k]))) {
                        level = k;
                        break;
                    }
                for (int k = groups - 1; k >= level; --k)
                    emitGroupFooter(k, &prev, next_ - 1);
            }
            for (int k = level; k < groups; ++k)
                emitGroupHeader(k, &row);
            for (auto& level_ : accs_)
                for (int a = 0; a < accColumns_.size(); ++a)
                    level_[a].add(row.value(accColumns_[a]));
            emitSection(t_.detail, &row, next_);
            ++next_;
        }
        if (!finished_) {
            const QVariantList* last = next_ ? &row_ : nullptr;
            if (next_)
                for (int k = groups - 1; k >= 0; --k)
                    emitGroupFooter(k, last, next_ - 1);
            if (sheet_ && !t_.reportFooter.elements.isEmpty())
                sheetTotalsRow(t_.reportFooter, last, SheetRow::GrandTotal, 0);
            emitSection(t_.reportFooter, last, -1);
            placeSubreports(QStringLiteral("footer"));
            endSubreport();
            finished_ = true;
        }
        return true;
    }

    void saveCheckpoint(Checkpoint& c) const {
        c.openPage = flow_.pageOpen ? flow_.doc->pageCount() - 1 : -1;
        c.next = next_;
        c.row = row_;
        c.accs = accs_;
        c.at = reader_.position();
        c.y = flow_.y;
        c.pageStartY = flow_.pageStartY;
        c.deferPageHeader = flow_.deferPageHeader;
        c.openGroups = openGroups_;
        c.groupRows = groupRows_;
    }

    // Goes on from a checkpoint of the same report, whose page is open.
    void resume(const Checkpoint& c) {
        next_ = c.next;
        row_ = c.row;
        prev_.clear();
        accs_ = c.accs;
        reader_.seek(c.at);
        finished_ = false;
        flow_.pageOpen = true;
        flow_.y = c.y;
        flow_.pageStartY = c.pageStartY;
        flow_.deferPageHeader = c.deferPageHeader;
        openGroups_ = c.openGroups;
        groupRows_ = c.groupRows;
    }

    void emitPageSection(const Section& s) {
        Stash stash(*this);
        if (s.kind == SectionKind::PageHeader && s.present) {
            Page& page = flow_.doc->pages.back();
            if (page.firstPart < 0 && page.headerPart < 0)
                page.headerPart = qint16(part_);
        }
        const double h = prepare(s, nullptr, false);
        place(s, flow_.y, h, false);
        flow_.y += h;
    }
    const Template& tmpl() const { return t_; }

private:
    static bool sameKey(const QVariant& a, const QVariant& b) {
        if (a.isNull() || b.isNull())
            return a.isNull() == b.isNull();
        return a == b;
    }

    static bool hasElements(const Section& s, ElementKind kind) {
        for (const Element& e : s.elements)
            if (e.kind == kind)
                return true;
        return false;
    }

    int column(const QString& field, int line, const QString& what) const {
        const auto it = columnIndex_.constFind(field.toLower());
        if (it != columnIndex_.constEnd())
            return *it;
        throw Error(
            QStringLiteral(
                "The report template \"%1\" is not valid: line %2: the %3 field \"%4\" is not "
                "among the columns the query returns (%5).")
                .arg(t_.path)
                .arg(line)
                .arg(what, field, r_.columns.join(", ")));
    }

    const QList<Piece>& compiled(const Element& e) {
        auto it = compiled_.find(&e);
        if (it != compiled_.end())
            return *it;
        QList<Piece> pieces;
        if (e.kind == ElementKind::Field) {
            pieces << Piece{Piece::Field, {}, column(e.field, e.line, QStringLiteral("shown"))};
        } else if (e.kind == ElementKind::Text) {
            const QString& s = e.text;
            int i = 0;
            QString literal;
            while (i < s.size()) {
                const int open = int(s.indexOf('{', i));
                const int close = open < 0 ? -1 : int(s.indexOf('}', open));
                if (open < 0 || close < 0) {
                    literal += s.mid(i);
                    break;
                }
                literal += s.mid(i, open - i);
                const QString name = s.mid(open + 1, close - open - 1).trimmed();
                Piece p{Piece::Literal, {}, -1};
                if (name.startsWith('?')) {
                    p = {Piece::Param, name.mid(1).toLower(), -1};
                } else if (name.compare("CompanyName", Qt::CaseInsensitive) == 0) {
                    p.kind = Piece::Company;
                } else if (name == "PageNumber" || name == "PageCount") {
                    p = {Piece::PageToken, QStringLiteral("{%1}").arg(name), -1};
                } else if (name.compare("PrintDate", Qt::CaseInsensitive) == 0) {
                    p.kind = Piece::PrintDate;
                } else if (columnIndex_.contains(name.toLower())) {
                    p = {Piece::Field, {}, columnIndex_.value(name.toLower())};
                } else {
                    literal += s.mid(open, close - open + 1);
                    i = close + 1;
                    continue;
                }
                if (!literal.isEmpty())
                    pieces << Piece{Piece::Literal, literal, -1};
                literal.clear();
                pieces << p;
                i = close + 1;
            }
            if (!literal.isEmpty())
                pieces << Piece{Piece::Literal, literal, -1};
        }
        return *compiled_.insert(&e, pieces);
    }

    QString expand(const Element& e, const QVariantList* row, bool* pageTokens) {
        QString out;
        for (const Piece& p : compiled(e)) {
            switch (p.kind) {
            case Piece::Literal:
                out += p.text;
                break;
            case Piece::Field:
                if (row)
                    out += formatValue(row->value(p.column), e.format);
                break;
            case Piece::Param:
                // A figure passed as a parameter prints with the element's format.
                out += e.format.isEmpty()
                           ? r_.parameterTexts.value(p.text)
                           : formatValue(QVariant(r_.parameterTexts.value(p.text)), e.format);
                break;
            case Piece::Company:
                out += r_.companyName;
                break;
            case Piece::PageToken:
                out += p.text;
                *pageTokens = true;
                break;
            case Piece::PrintDate:
                out += QLocale::c().toString(QDate::currentDate(), QStringLiteral("MM/dd/yyyy"));
                if (!r_.dataAsOf.isEmpty())
                    out += QStringLiteral("  ") + r_.dataAsOf;
                break;
            }
        }
        return out;
    }

    QVariant aggregate(const Element& e) const {
        int level = 0;
        if (!e.scope.isEmpty())
            for (int k = 0; k < t_.groups.size(); ++k)
                if (t_.groups[k].field.compare(e.scope, Qt::CaseInsensitive) == 0)
                    level = k + 1;
        return accs_[level][accIndex_.value(e.field.toLower())].value(e.func);
    }

    void newPage() {
        if (flow_.pageOpen && flow_.onClosePage)
            flow_.onClosePage();
        flow_.doc->releasePages();
        flow_.doc->pages.emplace_back();
        if (flow_.pageOpened)
            flow_.pageOpened(flow_.doc->pageCount() - 1);
        flow_.pageOpen = true;
        flow_.y = flow_.top;
        if (flow_.onNewPage && !flow_.deferPageHeader)
            flow_.onNewPage();
        repeatOpenGroups();
        flow_.pageStartY = flow_.y;
    }

    void ensureRoom(double height) {
        if (!flow_.pageOpen) {
            newPage();
            return;
        }
        if (flow_.y + height > flow_.bottom + 0.01 && flow_.y > pageStartY() + 0.01)
            newPage();
    }

    double pageStartY() const { return flow_.pageStartY; }

    void emitSection(const Section& s, const QVariantList* row, int dataRow) {
        if (!s.present && s.elements.isEmpty())
            return;
        const double h = prepare(s, row, true);
        ensureRoom(h);
        place(s, flow_.y, h);
        flow_.y += h;
        // A form, or a detail of texts alone (a header's address line), goes
        // to the sheet line by line as it reads.
        if (sheet_ && s.kind == SectionKind::Detail && dataRow >= 0 &&
            (formSheet_ || t_.sheetFields.isEmpty())) {
            sheetTotalsRow(s, row, SheetRow::Detail, int(t_.groups.size()));
        } else if (sheet_ && s.kind == SectionKind::Detail && dataRow >= 0) {
            SheetRow r;
            r.kind = SheetRow::Detail;
            r.level = quint8(t_.groups.size());
            r.part = quint8(part_);
            if (main_ && reader_.kept()) {
                r.dataRow = dataRow;
            } else {
                for (int c : sheetSource_)
                    r.cells << (c < 0 || !row ? QVariant() : row->value(c));
            }
            sheet_->push_back(std::move(r));
            if (!extraLines_.elements.isEmpty())
                sheetTotalsRow(extraLines_, row, SheetRow::Detail, int(t_.groups.size()), true);
        }
    }

    // One element's text as it will print: its lines, its font (smaller
    // when a figure was shrunk to fit) and what did not fit.
    struct Prepared {
        QString text;
        QVarLengthArray<int, 4> breaks; // where each further line starts
        int font = 0;
        double lineHeight = 0;
        bool pageTokens = false;
        bool skip = false;
    };
    struct Pending {
        LayoutIssue::Kind kind;
        const Element* element;
        QString text;
    };

    static QString sectionName(const Section& s) {
        switch (s.kind) {
        case SectionKind::ReportHeader:
            return QStringLiteral("report header");
        case SectionKind::PageHeader:
            return QStringLiteral("page header");
        case SectionKind::GroupHeader:
            return QStringLiteral("group header");
        case SectionKind::Detail:
            return QStringLiteral("detail");
        case SectionKind::GroupFooter:
            return QStringLiteral("group footer");
        case SectionKind::ReportFooter:
            return QStringLiteral("report footer");
        case SectionKind::PageFooter:
            return QStringLiteral("page footer");
        }
        return {};
    }

    static QString elementName(const Element& e) {
        QString what;
        switch (e.kind) {
        case ElementKind::Field:
            what = QStringLiteral("field %1").arg(e.field);
            break;
        case ElementKind::Total:
        case ElementKind::RunningTotal:
            what = QStringLiteral("%1 of %2").arg(e.func, e.field);
            break;
        default:
            what = QStringLiteral("text \"%1\"").arg(e.text.left(40));
            break;
        }
        return e.line > 0 ? QStringLiteral("%1 (line %2)").arg(what).arg(e.line) : what;
    }

    // A figure (number or date) must never be cut: it shrinks, then shows a mark.
    bool isFigure(const Element& e, const QVariant& value) const {
        if (e.kind == ElementKind::Total || e.kind == ElementKind::RunningTotal)
            return true;
        if (e.kind == ElementKind::Text)
            return !e.format.isEmpty() && isNumberFormat(e.format);
        if (e.kind != ElementKind::Field)
            return false;
        if (!e.format.isEmpty() && (isNumberFormat(e.format) || isDateFormat(e.format)))
            return true;
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::QDate:
        case QMetaType::QDateTime:
            return true;
        default:
            return false;
        }
    }

    int sizedFont(int docFont, double size) {
        const quint32 key = quint32(docFont) << 16 | quint32(size * 4);
        const auto it = sized_.constFind(key);
        if (it != sized_.constEnd())
            return *it;
        FontSpec f = flow_.doc->fonts[docFont];
        f.size = size;
        int i = int(flow_.doc->fonts.indexOf(f));
        if (i < 0 && flow_.doc->fonts.size() < 255) {
            flow_.doc->fonts << f;
            i = int(flow_.doc->fonts.size()) - 1;
        }
        sized_.insert(key, i);
        return i;
    }

    // Whether a line may end after text[i]: at a blank, or at a hyphen or
    // slash of a word that holds no digit.  A code ("HN-0002363",
    // "B-O0023768") or a date stays whole.
    static bool breaksAfter(const QString& text, int i) {
        if (text[i].isSpace())
            return true;
        if (text[i] != '-' && text[i] != '/')
            return false;
        for (int k = i; k >= 0 && !text[k].isSpace(); --k)
            if (text[k].isDigit())
                return false;
        for (int k = i; k < text.size() && !text[k].isSpace(); ++k)
            if (text[k].isDigit())
                return false;
        return true;
    }

    // Lines of at most width points, broken after blanks where it can.
    // Returns false when a word had to be broken.
    static bool wrap(const TextMetrics& m, const QString& text, double width,
                     QVarLengthArray<int, 4>& breaks) {
        bool whole = true;
        int start = 0;
        const int n = int(text.size());
        while (start < n) {
            const int fits = int(m.fit(text.mid(start), width).size());
            if (start + fits >= n)
                break;
            int cut = start + std::max(1, fits);
            bool atBlank = text[cut].isSpace();
            for (int i = start + fits; i > start && !atBlank; --i)
                if (breaksAfter(text, i - 1)) {
                    cut = i;
                    atBlank = true;
                }
            whole = whole && atBlank;
            while (cut < n && text[cut].isSpace())
                ++cut;
            if (cut >= n)
                break;
            breaks << cut;
            start = cut;
        }
        return whole;
    }

    int docFont(const Element& e) const { return directFonts_ ? e.font : fontMap_.value(e.font); }

    // A page header or footer is drawn while a row waits for its room: it
    // must not disturb what was worked out for that row.
    struct Stash {
        Filler& f;
        std::vector<Prepared> prepared;
        std::vector<Pending> pending;
        std::vector<std::pair<double, double>> growth;
        explicit Stash(Filler& filler)
            : f(filler) {
            std::swap(prepared, f.prepared_);
            std::swap(pending, f.pending_);
            std::swap(growth, f.growth_);
        }
        ~Stash() {
            std::swap(prepared, f.prepared_);
            std::swap(pending, f.pending_);
            std::swap(growth, f.growth_);
        }
    };

    // Works out every text of a section for this row; returns the section's
    // height, grown by the extra lines of wrapped texts.
    double prepare(const Section& s, const QVariantList* row, bool canGrow) {
        prepared_.resize(s.elements.size());
        pending_.clear();
        double grow = 0;
        growth_.clear();
        for (qsizetype i = 0; i < s.elements.size(); ++i) {
            const Element& e = s.elements[i];
            Prepared& p = prepared_[i];
            p.breaks.clear();
            p.pageTokens = false;
            p.skip = false;
            p.font = docFont(e);
            if (e.kind == ElementKind::Line || e.kind == ElementKind::Box ||
                e.kind == ElementKind::Picture)
                continue;
            QVariant value;
            if (e.kind == ElementKind::Text) {
                p.text = expand(e, row, &p.pageTokens);
            } else if (e.kind == ElementKind::Field) {
                if (row)
                    value = row->value(compiled(e).first().column);
                p.text = row ? formatValue(value, e.format) : QString();
            } else if (e.kind == ElementKind::Total || e.kind == ElementKind::RunningTotal) {
                value = aggregate(e);
                p.text = formatValue(value, e.format);
            }
            if (p.text.isEmpty()) {
                p.skip = true;
                continue;
            }
            const TextMetrics& m = metrics(p.font);
            const double size = flow_.doc->fonts[p.font].size;
            p.lineHeight = size * 1.25;
            if (p.pageTokens || m.width(p.text) <= e.w + 0.01)
                continue;
            // The continued line shrinks like a figure: it must stay one line.
            if (isFigure(e, value) || directFonts_) {
                bool fitted = false;
                // Half-point steps counted in whole numbers, so no rounding drifts.
                for (int halves = 1; size - 0.5 * halves >= kFloorSize - 0.01; ++halves) {
                    const int f = sizedFont(p.font, size - 0.5 * halves);
                    if (f < 0)
                        break;
                    if (metrics(f).width(p.text) <= e.w + 0.01) {
                        p.font = f;
                        fitted = true;
                        break;
                    }
                }
                if (!fitted) {
                    pending_.push_back({LayoutIssue::Overflow, &e, p.text});
                    p.text = kOverflowMark;
                }
                continue;
            }
            if (e.oneLine || !canGrow || e.h > p.lineHeight * 1.5 || e.w < 1) {
                pending_.push_back({LayoutIssue::Cut, &e, p.text});
                const QString start = m.fit(p.text, std::max(0.0, e.w - m.width(kEllipsis)));
                p.text = start.trimmed() + kEllipsis;
                continue;
            }
            if (!wrap(m, p.text, e.w, p.breaks))
                pending_.push_back({LayoutIssue::Broken, &e, p.text});
            if (!p.breaks.isEmpty()) {
                const double extra = p.breaks.size() * p.lineHeight;
                growth_.push_back({e.y + p.lineHeight, extra});
                grow = std::max(grow, extra);
            }
        }
        return s.height + grow;
    }

    // How far an element moves down: below a wrapped text, by its extra lines.
    double shiftOf(const Element& e) const {
        double shift = 0;
        for (const auto& [below, extra] : growth_)
            if (e.y >= below - 0.01)
                shift = std::max(shift, extra);
        return shift;
    }

    void place(const Section& s, double top, double height, bool body = true) {
        Page& page = flow_.doc->pages.back();
        if (body && page.firstPart < 0 && !s.elements.isEmpty())
            page.firstPart = qint16(part_);
        for (const Pending& p : pending_) {
            LayoutIssue issue;
            issue.kind = p.kind;
            issue.templateName = templateName_;
            issue.section = sectionName(s);
            issue.element = elementName(*p.element);
            issue.page = flow_.doc->pageCount();
            issue.text = p.text;
            flow_.doc->issues << issue;
        }
        pending_.clear();
        const double left = t_.marginLeft;
        const double grown = height - s.height;
        for (qsizetype i = 0; i < s.elements.size(); ++i) {
            const Element& e = s.elements[i];
            const double y0 = top + e.y + (growth_.empty() ? 0 : shiftOf(e));
            Prim p;
            p.x = float(left + e.x);
            p.w = float(e.w);
            p.align = quint8(e.align);
            p.font = quint8(docFont(e));
            switch (e.kind) {
            case ElementKind::Line:
                p.type = Prim::Line;
                p.y = float(y0);
                p.h = float(e.h);
                // A rule under the whole band stays under it when the band grows.
                if (grown > 0 && e.y >= s.height - 0.01 - 3 && growth_.size())
                    p.y = float(top + e.y + grown);
                p.lineWidth = float(e.lineWidth);
                break;
            case ElementKind::Box:
                p.type = Prim::Box;
                p.y = float(top + e.y);
                p.h = float(e.h + (e.y + e.h >= s.height - 0.01 ? grown : 0));
                p.lineWidth = float(e.lineWidth);
                if (!e.fill.isEmpty()) {
                    const QColor c(e.fill);
                    if (c.isValid())
                        p.color = (quint32(c.rgb()) & 0xFFFFFF) + 1;
                }
                break;
            case ElementKind::Picture:
                p.type = Prim::Image;
                p.y = float(y0);
                p.h = float(e.h);
                p.color = quint32(image(e));
                if (p.color == quint32(-1))
                    continue;
                break;
            default: {
                const Prepared& t = prepared_[i];
                if (t.skip)
                    continue;
                p.type = Prim::Text;
                p.font = quint8(t.font);
                p.pageTokens = t.pageTokens;
                // A shrunk figure keeps the baseline of its line.
                const double ascent = metrics(docFont(e)).ascent();
                const int lines = int(t.breaks.size()) + 1;
                for (int l = 0; l < lines; ++l) {
                    const int from = l == 0 ? 0 : t.breaks[l - 1];
                    const int to = l + 1 < lines ? t.breaks[l] : int(t.text.size());
                    QStringView line = QStringView(t.text).mid(from, to - from);
                    while (!line.isEmpty() && line.back().isSpace() && lines > 1)
                        line.chop(1);
                    Prim q = p;
                    q.y = float(y0 + ascent + l * t.lineHeight);
                    q.textStart = quint32(page.text.size());
                    q.textLength = quint32(line.size());
                    page.text += line;
                    page.prims.push_back(q);
                }
                continue;
            }
            }
            page.prims.push_back(std::move(p));
        }
        growth_.clear();
    }

    const TextMetrics& metrics(int docFont) {
        if (metrics_.size() <= docFont)
            metrics_.resize(docFont + 1, nullptr);
        if (!metrics_[docFont])
            metrics_[docFont] = &TextMetrics::of(flow_.doc->fonts[docFont]);
        return *metrics_[docFont];
    }

    int image(const Element& e) {
        const QString key = e.field;
        if (images_.contains(key))
            return images_.value(key);
        QString path = e.field;
        if (path.startsWith('\\') || path.startsWith('/'))
            path = QFileInfo(t_.path).absolutePath() + '/' + path.mid(1);
        QImage img(nativePath(path));
        int index = -1;
        if (!img.isNull()) {
            flow_.doc->images << img.convertToFormat(QImage::Format_RGB888);
            index = int(flow_.doc->images.size()) - 1;
        }
        images_.insert(key, index);
        return index;
    }

    void emitGroupHeader(int k, const QVariantList* row) {
        const Group& g = t_.groups[k];
        double need = 0;
        if (g.keepTogether) {
            for (int j = k; j < t_.groups.size(); ++j)
                need += t_.groups[j].header.height;
            need += t_.detail.height;
        } else {
            need = g.header.height;
        }
        if (g.newPage && flow_.pageOpen && flow_.y > pageStartY() + 0.01)
            newPage();
        ensureRoom(need);
        for (auto& a : accs_[k + 1])
            a = Acc();
        bool tokens = false;
        Element headingElement;
        headingElement.kind = ElementKind::Text;
        headingElement.text = g.heading;
        const QString title = expandHeading(g, row, &tokens);
        if (main_)
            flow_.doc->outline << OutlineEntry{title, k, flow_.doc->pageCount() - 1,
                                               float(flow_.y)};
        // The group that titles a subreport's block gives no row of its own.
        if (sheet_ && !title.trimmed().isEmpty() && !(k == 0 && titledByGroup_)) {
            SheetRow r;
            r.kind = SheetRow::GroupHeader;
            r.level = quint8(k);
            r.part = quint8(part_);
            r.cells << title;
            sheet_->push_back(std::move(r));
        }
        const double h = prepare(g.header, row, true);
        place(g.header, flow_.y, h);
        flow_.y += h;
        if (row)
            groupRows_[size_t(k)] = *row;
        openGroups_ = k + 1;
    }

    QString expandHeading(const Group& g, const QVariantList* row, bool* tokens) {
        auto it = headingElements_.find(&g);
        if (it == headingElements_.end()) {
            Element e;
            e.kind = ElementKind::Text;
            e.text = g.heading;
            it = headingElements_.insert(&g, e);
        }
        return expand(*it, row, tokens);
    }

    void emitGroupFooter(int k, const QVariantList* row, int) {
        const Group& g = t_.groups[k];
        if (sheet_ && g.footer.present)
            sheetTotalsRow(g.footer, row, SheetRow::GroupFooter, k);
        if (g.footer.present)
            emitSection(g.footer, row, -1);
        openGroups_ = k;
    }

    // The headings of the groups a new page goes on with, marked as continued.
    void repeatOpenGroups() {
        if (openGroups_ == 0)
            return;
        Stash stash(*this);
        for (int k = 0; k < openGroups_; ++k) {
            const Section& s = continuedHeaders_[size_t(k)];
            if (s.elements.isEmpty())
                continue;
            const double h = prepare(s, &groupRows_[size_t(k)], true);
            place(s, flow_.y, h);
            flow_.y += h;
        }
    }

    // A footer on the sheet, line by line as on the page: each total in its
    // column, and every other text and figure of the line, labels first, in
    // the free cells from the left, so no figure lands without its label.
    void sheetTotalsRow(const Section& s, const QVariantList* row, SheetRow::Kind kind, int level,
                        bool byColumn = false) {
        const int n = std::max<int>(2, int(t_.sheetFields.size()));
        QList<const Element*> items;
        for (const Element& e : s.elements)
            if (e.kind == ElementKind::Text || e.kind == ElementKind::Total ||
                e.kind == ElementKind::RunningTotal || e.kind == ElementKind::Field)
                items << &e;
        std::stable_sort(items.begin(), items.end(), [](auto a, auto b) {
            return a->y < b->y - 0.5 || (std::abs(a->y - b->y) <= 0.5 && a->x < b->x);
        });
        for (qsizetype i = 0; i < items.size();) {
            qsizetype j = i;
            while (j < items.size() && std::abs(items[j]->y - items[i]->y) <= 0.5)
                ++j;
            SheetRow r;
            r.kind = kind;
            r.level = quint8(level);
            r.part = quint8(part_);
            r.cells.resize(n);
            QVariantList loose;
            QString looseFormat;
            bool oneFormat = true;
            for (qsizetype k = i; k < j; ++k) {
                const Element& e = *items[k];
                QVariant v;
                if (e.kind == ElementKind::Field && e.sheetColumn >= 0 && byColumn) {
                    if (row && r.cells.value(e.sheetColumn).isNull())
                        r.cells[e.sheetColumn] = row->value(compiled(e).first().column);
                    continue;
                }
                if (e.kind == ElementKind::Total || e.kind == ElementKind::RunningTotal) {
                    v = aggregate(e);
                    // Its own column, or the figures' column it stands under on the page.
                    const int c = e.sheetColumn >= 0 ? e.sheetColumn : columnUnder(e);
                    if (c >= 0 && isNumberFormat(t_.sheetFormats.value(c)) && r.cells[c].isNull()) {
                        r.cells[c] = v;
                        continue;
                    }
                } else if (e.kind == ElementKind::Field) {
                    v = row ? row->value(compiled(e).first().column) : QVariant();
                } else {
                    bool tokens = false;
                    const QString text = expand(e, row, &tokens).trimmed();
                    if (tokens || text.isEmpty())
                        continue;
                    v = sheetValue(text);
                    if (e.sheetColumn >= 0 && byColumn && r.cells.value(e.sheetColumn).isNull()) {
                        r.cells[e.sheetColumn] = v;
                        continue;
                    }
                }
                if (v.isNull())
                    continue;
                loose << v;
                if (v.typeId() != QMetaType::QString && e.kind != ElementKind::Text) {
                    if (looseFormat.isEmpty())
                        looseFormat = e.format;
                    else if (looseFormat != e.format)
                        oneFormat = false;
                }
            }
            if (oneFormat && !looseFormat.isEmpty()) {
                QStringList& formats = flow_.doc->rowFormats;
                qsizetype f = formats.indexOf(looseFormat);
                if (f < 0 && formats.size() < 255) {
                    formats << looseFormat;
                    f = formats.size() - 1;
                }
                r.format = quint8(f + 1);
            }
            for (const QVariant& v : loose) {
                int c = 0;
                while (c < r.cells.size() && !r.cells[c].isNull())
                    ++c;
                if (c == r.cells.size())
                    r.cells << QVariant();
                r.cells[c] = v;
            }
            if (std::any_of(r.cells.begin(), r.cells.end(),
                            [](const QVariant& v) { return !v.isNull(); }))
                sheet_->push_back(std::move(r));
            i = j;
        }
    }

    int columnUnder(const Element& e) const {
        int best = -1;
        double bestOverlap = 0.5;
        for (const Element& d : t_.detail.elements) {
            if (d.kind != ElementKind::Field || d.sheetColumn < 0)
                continue;
            const double overlap = std::min(d.x + d.w, e.x + e.w) - std::max(d.x, e.x);
            if (overlap > bestOverlap) {
                bestOverlap = overlap;
                best = d.sheetColumn;
            }
        }
        return best;
    }

    // A figure printed as text ("1,541,420.00") is a number on the sheet.
    static QVariant sheetValue(const QString& text) {
        static const QRegularExpression number(QStringLiteral("^-?[0-9][0-9,]*(\\.[0-9]+)?$"));
        if (number.match(text).hasMatch()) {
            bool ok = false;
            const double d = QString(text).remove(',').toDouble(&ok);
            if (ok)
                return d;
        }
        return text;
    }

    void emitTitleRows() {
        if (!sheet_)
            return;
        QList<const Element*> texts;
        for (const Element& e : t_.reportHeader.elements)
            if (e.kind == ElementKind::Text)
                texts << &e;
        // A subreport titled in its first group's header (a group on a
        // constant) takes its title from there.
        if (!main_ && texts.isEmpty() && !t_.groups.isEmpty()) {
            for (const Element& e : t_.groups.first().header.elements)
                if (e.kind == ElementKind::Text && !e.text.contains('{'))
                    texts << &e;
            titledByGroup_ = !texts.isEmpty();
        }
        std::stable_sort(texts.begin(), texts.end(), [](auto a, auto b) {
            return a->y < b->y || (a->y == b->y && a->x < b->x);
        });
        // A subreport's block is titled by its topmost text (its headings follow).
        if (!main_ && texts.size() > 1)
            texts.resize(1);
        for (const Element* e : texts) {
            bool tokens = false;
            const QString s = expand(*e, nullptr, &tokens);
            if (s.trimmed().isEmpty())
                continue;
            SheetRow r;
            r.kind = SheetRow::Title;
            r.part = quint8(part_);
            r.cells << s;
            sheet_->push_back(std::move(r));
        }
    }

    void placeSubreports(const QString& placement) {
        for (int i = 0; i < r_.subreports.size(); ++i) {
            if (r_.subreportPlacements.value(i) != placement)
                continue;
            const QString name = t_.subreports.value(i).name;
            if (sheet_) {
                auto& parts = flow_.doc->sheetParts;
                while (parts.size() <= i)
                    parts << SheetPart{};
                const Template& st = *r_.subreports[i].tmpl;
                parts[i] = SheetPart{name, st.sheetHeadings, st.sheetFormats};
            }
            Filler sub(r_.subreports[i], flow_, sheet_, false, i + 1, name);
            sub.begin();
            sub.run(std::numeric_limits<int>::max());
        }
    }

    const FilledReport& r_;
    const Template& t_;
    Flow& flow_;
    SheetRows* sheet_;
    bool main_;
    QHash<QString, int> columnIndex_;
    int part_ = 0;
    bool formSheet_ = false;
    Section extraLines_;
    QString templateName_;
    QList<int> fontMap_;
    QList<int> sheetSource_;
    Element continuedLine_;
    Section continuedSection_;
    std::vector<Section> continuedHeaders_;
    Section continuedReportHeader_;
    int openGroups_ = 0;
    std::vector<QVariantList> groupRows_;
    bool titledByGroup_ = false;
    bool directFonts_ = false;
    std::function<void()> savedNewPage_;
    std::vector<Prepared> prepared_;
    std::vector<Pending> pending_;
    std::vector<std::pair<double, double>> growth_;
    QHash<quint32, int> sized_;
    QList<int> groupColumns_;
    QHash<QString, int> accIndex_;
    QList<int> accColumns_;
    std::vector<std::vector<Acc>> accs_;
    QHash<const Element*, QList<Piece>> compiled_;
    QHash<const Group*, Element> headingElements_;
    QHash<QString, int> images_;
    QList<const TextMetrics*> metrics_;
    RowReader reader_;
    QVariantList row_, prev_;
    int next_ = 0;
    bool finished_ = false;
};

} // namespace

namespace {

// The viewer's finished pages, written to a temporary file as they are
// done, and beside them each page's texts case-folded for search: reading a
// page back costs a copy, not a layout.
class PageStore {
public:
    int count() const { return int(pageAt_.size()); }

    void add(const Page& page) {
        const Header h{quint32(page.prims.size()), quint32(page.text.size()), page.headerPart,
                       page.firstPart};
        const qsizetype primBytes = qsizetype(page.prims.size()) * qsizetype(sizeof(Prim));
        QByteArray b;
        b.reserve(qsizetype(sizeof h) + primBytes + page.text.size() * 2);
        b.append(reinterpret_cast<const char*>(&h), sizeof h);
        b.append(reinterpret_cast<const char*>(page.prims.data()), primBytes);
        b.append(reinterpret_cast<const char*>(page.text.constData()), page.text.size() * 2);
        pageAt_.push_back(pages_.append(b));
        // The page's texts folded; then those with page tokens, filled in
        // when searched (the page count is known at the end).
        QByteArray t = page.text.toCaseFolded().toUtf8();
        const quint32 plain = quint32(t.size());
        for (const Prim& p : page.prims)
            if (p.type == Prim::Text && p.pageTokens)
                t += QStringView(page.text).mid(p.textStart, p.textLength).toUtf8() + '\0';
        t.prepend(reinterpret_cast<const char*>(&plain), sizeof plain);
        textAt_.push_back(texts_.append(t));
    }

    Page read(int index) const {
        const QByteArray b = pages_.readAt(pageAt_[size_t(index)],
                                           end(pageAt_, pages_, index) - pageAt_[size_t(index)]);
        Header h{};
        if (b.size() >= qsizetype(sizeof h))
            std::memcpy(&h, b.constData(), sizeof h);
        if (b.size() != qsizetype(sizeof h) + qsizetype(h.prims) * qsizetype(sizeof(Prim)) +
                            qsizetype(h.text) * 2)
            unreadable();
        Page page;
        page.headerPart = h.headerPart;
        page.firstPart = h.firstPart;
        page.prims.resize(h.prims);
        const char* at = b.constData() + sizeof h;
        if (h.prims)
            std::memcpy(page.prims.data(), at, h.prims * sizeof(Prim));
        at += h.prims * sizeof(Prim);
        page.text = QString(reinterpret_cast<const QChar*>(at), qsizetype(h.text));
        return page;
    }

    bool mayHold(const Document& doc, int index, const QString& text,
                 const QByteArray& folded) const {
        const QByteArray t = texts_.readAt(textAt_[size_t(index)],
                                           end(textAt_, texts_, index) - textAt_[size_t(index)]);
        quint32 plain = 0;
        if (t.size() >= qsizetype(sizeof plain))
            std::memcpy(&plain, t.constData(), sizeof plain);
        if (t.size() < qsizetype(sizeof plain) + qsizetype(plain))
            unreadable();
        const QByteArrayView texts(t.constData() + sizeof plain, plain);
        if (texts.contains(folded))
            return true;
        for (const QByteArray& token :
             t.mid(qsizetype(sizeof plain) + qsizetype(plain)).split('\0')) {
            if (token.isEmpty())
                continue;
            QString s = QString::fromUtf8(token);
            s.replace(QStringLiteral("{PageNumber}"), QString::number(index + 1));
            s.replace(QStringLiteral("{PageCount}"),
                      doc.complete ? QString::number(doc.pageCount()) : QStringLiteral("?"));
            if (s.contains(text, Qt::CaseInsensitive))
                return true;
        }
        return false;
    }

private:
    struct Header {
        quint32 prims, text;
        qint16 headerPart, firstPart;
    };
    [[noreturn]] static void unreadable() {
        throw Error(QStringLiteral("The pages of the report kept in a temporary file in %1 could "
                                   "not be read back.")
                        .arg(ScratchFile::folder()));
    }
    static qint64 end(const std::vector<qint64>& at, const ScratchFile& file, int index) {
        return size_t(index) + 1 < at.size() ? at[size_t(index) + 1] : file.size();
    }

    ScratchFile pages_{QStringLiteral("The pages of the report")};
    ScratchFile texts_{QStringLiteral("The pages of the report")};
    std::vector<qint64> pageAt_, textAt_;
};

} // namespace

// The viewer's pages: the last few shown or laid out are kept; any other is
// read back from where it was stored as it was laid out or, where it was
// not (the temporary file failed), laid out again from the checkpoint noted
// when it opened, over the rows kept as they were read.
class KeptPages : public PageSource {
public:
    explicit KeptPages(FilledReport report)
        : report_(std::move(report)) {}

    const Page& page(const Document& doc, int index) override {
        for (Kept& k : kept_)
            if (k.index == index) {
                k.used = ++clock_;
                return *k.page;
            }
        if (store && index < store->count())
            return keep(index, store->read(index));
        ++laidOutAgain_;
        return keep(index, layOutAgain(doc, index));
    }
    const FilledReport& report() const override { return report_; }
    bool holdsEveryPage(const Document& doc) const override {
        return store && doc.complete && store->count() == doc.pageCount();
    }
    std::optional<bool> mayHold(const Document& doc, int index, const QString& text,
                                const QByteArray& folded) const override {
        if (!store || index >= store->count())
            return std::nullopt;
        return store->mayHold(doc, index, text, folded);
    }
    int pagesLaidOutAgain() const override { return laidOutAgain_; }

    // A finished page: kept, and stored while the store works.
    void finished(int index, Page page) {
        if (store && store->count() == index) {
            try {
                store->add(page);
            } catch (const Error& e) {
                // A full disk: the pages are laid out again when asked, as
                // before there was a store.
                qCWarning(lcLayout).noquote() << e.description();
                store.reset();
            }
        }
        keep(index, std::move(page));
    }

    // Drops the pages used longest ago past the capacity.
    void trim() {
        while (kept_.size() > capacity)
            kept_.erase(
                std::min_element(kept_.begin(), kept_.end(),
                                 [](const Kept& a, const Kept& b) { return a.used < b.used; }));
    }

    const Page& keep(int index, Page page) {
        auto held = std::make_shared<Page>(std::move(page));
        kept_.push_back({index, ++clock_, held});
        trim();
        return *held;
    }

    // The checkpoint each page opened after; pages opened within one row share it.
    std::vector<std::shared_ptr<const Checkpoint>> checkpoints;
    // A screenful of pages and the pages searched around it.
    size_t capacity = 24;
    std::unique_ptr<PageStore> store;

private:
    Page layOutAgain(const Document& doc, int index) const;

    struct Kept {
        int index;
        quint64 used;
        std::shared_ptr<const Page> page;
    };
    FilledReport report_;
    std::vector<Kept> kept_;
    quint64 clock_ = 0;
    int laidOutAgain_ = 0;
};

struct LayoutJob::Impl {
    FilledReport report;
    std::shared_ptr<Document> doc;
    Flow flow;
    std::unique_ptr<Filler> filler;
    bool started = false;
    bool done = false;
    bool quiet = false; // a page laid out again: its issues were told the first time
    // The viewer's layout: the state between the last two rows, and the
    // checkpoint made of it for the pages that opened since.
    std::shared_ptr<KeptPages> kept;
    Checkpoint betweenRows;
    std::shared_ptr<const Checkpoint> noted;

    void notePages();
};

void LayoutJob::Impl::notePages() {
    // Rows read from the cursor are kept (past the first thousands on disk)
    // to lay pages out again from.
    if (report.cursor && !report.table)
        report.keep = std::make_shared<RowTable>(report.columns);
    FilledReport rows = report;
    rows.cursor.reset();
    rows.table = report.table ? report.table : report.keep;
    rows.keep.reset();
    kept = std::make_shared<KeptPages>(std::move(rows));
    doc->pageSource = kept;
    try {
        kept->store = std::make_unique<PageStore>();
    } catch (const Error& e) {
        // No temporary file: pages are laid out again when asked.
        qCWarning(lcLayout).noquote() << e.description();
    }
    doc->pageDone = [kept = kept.get()](Page& page, int index) {
        kept->finished(index, std::move(page));
    };
    flow.betweenRows = [this] {
        filler->saveCheckpoint(betweenRows);
        noted.reset();
    };
    flow.pageOpened = [this](int index) {
        if (!noted)
            noted = std::make_shared<const Checkpoint>(betweenRows);
        kept->checkpoints.resize(size_t(index) + 1);
        kept->checkpoints[size_t(index)] = noted;
    };
}

LayoutJob::LayoutJob(FilledReport report, std::shared_ptr<Document> doc, LayoutOutput output)
    : d(new Impl) {
    d->report = std::move(report);
    d->doc = std::move(doc);
    if (output == LayoutOutput::ShownPages)
        d->notePages();
    // The viewer's layout makes the sheet too: an export of what it shows
    // writes what it laid out.
    const bool sheet = output == LayoutOutput::PagesAndSheet || output == LayoutOutput::ShownPages;
    const Template& t = *d->report.tmpl;
    Document& document = *d->doc;
    document.pageWidth = t.pageWidth;
    document.pageHeight = t.pageHeight;
    document.data = d->report.rows;
    document.table = d->report.table ? d->report.table : d->report.keep;
    document.sheetHeadings = t.sheetHeadings;
    document.sheetFormats = t.sheetFormats;
    document.sheetWidths = t.sheetWidths;
    for (const QString& f : t.sheetFields) {
        int c = -1;
        for (int i = 0; i < d->report.columns.size(); ++i)
            if (d->report.columns[i].compare(f, Qt::CaseInsensitive) == 0)
                c = i;
        document.sheetSourceColumns << c;
    }
    d->flow.doc = d->doc.get();
    d->flow.top = t.marginTop;
    d->flow.bottom = t.pageHeight - t.marginBottom - t.pageFooter.height;
    if (d->flow.bottom - d->flow.top < t.pageHeader.height + 36)
        throw Error(QStringLiteral(
                        "The report template \"%1\" is not valid: the page header and footer leave "
                        "no room for rows.")
                        .arg(t.path));
    d->filler =
        std::make_unique<Filler>(d->report, d->flow, sheet ? &document.sheetRows : nullptr, true);
    if (d->filler->formSheet()) {
        // A form goes to the sheet as label and figure lines, not as columns.
        document.sheetHeadings = QStringList(4);
        document.sheetFormats = QStringList(4);
        document.sheetWidths = QList<double>(4, 60);
        document.sheetSourceColumns = QList<int>(4, -1);
    }
    d->flow.continued = [this] { d->filler->emitContinued(); };
    d->flow.onNewPage = [this] {
        d->filler->emitContinued();
        d->filler->emitPageSection(d->filler->tmpl().pageHeader);
    };
    const double footerTop = t.pageHeight - t.marginBottom - t.pageFooter.height;
    d->flow.onClosePage = [this, footerTop] {
        const double y = d->flow.y;
        d->flow.y = footerTop;
        d->filler->emitPageSection(d->filler->tmpl().pageFooter);
        d->flow.y = y;
    };
}

LayoutJob::~LayoutJob() = default;

bool LayoutJob::step(int maxPages) {
    if (d->done)
        return true;
    if (!d->started) {
        d->started = true;
        d->flow.pageOpen = false;
        d->filler->begin();
    }
    const int target = d->doc->pageCount() + maxPages;
    if (d->filler->run(target)) {
        if (!d->flow.pageOpen) {
            // An empty report still has its one page.
            d->flow.doc->pages.emplace_back();
            d->flow.pageOpen = true;
            d->flow.y = d->flow.top;
            d->flow.onNewPage();
        }
        d->flow.onClosePage();
        d->doc->releasePages();
        d->done = true;
        if (!d->quiet)
            for (const LayoutIssue& issue : d->doc->issues)
                qCWarning(lcLayout).noquote() << issue.describe();
        d->doc->complete = true;
    }
    return d->done;
}

Page KeptPages::layOutAgain(const Document& doc, int index) const {
    const Checkpoint* from =
        size_t(index) < checkpoints.size() ? checkpoints[size_t(index)].get() : nullptr;
    auto again = std::make_shared<Document>();
    // The fonts and pictures as numbered the first time: the page was laid
    // out before, so none is new to it.
    again->fonts = doc.fonts;
    again->images = doc.images;
    Page found;
    bool done = false;
    again->pageDone = [&](Page& page, int at) {
        if (at == index) {
            found = std::move(page);
            done = true;
        }
    };
    LayoutJob job(report_, again, LayoutOutput::Pages);
    job.d->quiet = true;
    if (from && from->openPage >= 0) {
        again->pagesDone = from->openPage;
        again->pages.emplace_back();
        job.d->started = true;
        job.d->filler->resume(*from);
    }
    while (!done && !job.step(1)) {
    }
    return found;
}

const Page& Document::page(int pageIndex) const {
    const int kept = pageIndex - pagesDone;
    if (kept >= 0 && kept < int(pages.size()))
        return pages[size_t(kept)];
    if (pageSource)
        return pageSource->page(*this, pageIndex);
    static const Page none;
    return none;
}

void LayoutJob::keepPages(int count) {
    if (d->kept) {
        d->kept->capacity = size_t(std::max(1, count));
        d->kept->trim();
    }
}

void LayoutJob::storePages(bool on) {
    if (d->kept && !on)
        d->kept->store.reset();
}

void LayoutJob::runAll() {
    step(std::numeric_limits<int>::max() / 2);
}

std::shared_ptr<Document> LayoutJob::document() const {
    return d->doc;
}

std::shared_ptr<Document> layoutSheet(const FilledReport& report) {
    auto doc = std::make_shared<Document>();
    doc->pageDone = [](Page&, int) {};
    LayoutJob job(report, doc, LayoutOutput::PagesAndSheet);
    job.runAll();
    return doc;
}

std::shared_ptr<Document> layoutAll(const FilledReport& report) {
    auto doc = std::make_shared<Document>();
    LayoutJob job(report, doc);
    job.runAll();
    return doc;
}

} // namespace pelmar::engine
