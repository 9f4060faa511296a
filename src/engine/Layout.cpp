#include "engine/Layout.h"

#include "engine/FieldText.h"
#include "engine/GroupBreaks.h"
#include "engine/PageFlow.h"
#include "engine/SectionFitter.h"
#include "engine/SectionPlacer.h"
#include "engine/SheetRowWriter.h"
#include "engine/Totals.h"
#include "platform/Error.h"
#include "platform/ScratchFile.h"

#include <QFileInfo>
#include <QLoggingCategory>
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

// The state of a report's layout between two of its rows: what laying out
// a page again from there needs.
struct Checkpoint {
    int openPage = -1; // the page being laid out; -1 before the report's first
    int next = 0;      // rows done
    QVariantList row;  // the last of them, for the group breaks
    Totals::State totals;
    RowReader::Position at;
    double y = 0, pageStartY = 0;
    bool deferPageHeader = false;
    GroupBreaks::State groups;
};

// Lays out one report (the main one or a subreport) row by row into the
// page flow: each row's group breaks, totals and detail, the headers and
// footers around them, and the subreports where they go.
class Filler {
public:
    Filler(const FilledReport& r, PageFlow& flow, SheetRows* sheet, bool main, int part = 0,
           const QString& name = {})
        : r_(r)
        , t_(*r.tmpl)
        , flow_(flow)
        , main_(main)
        , part_(part)
        , fontMap_(mapFonts(t_, *flow.doc))
        , text_(r)
        , groups_(t_, text_)
        , totals_(t_, text_)
        , fitter_(*flow.doc, text_, totals_, fontMap_)
        , placer_(*flow.doc, t_, templateName(t_, name), part, fitter_)
        , sheet_(sheet, *flow.doc, t_, text_, totals_, part, main)
        , continuedReportHeader_(continuedCopy(t_.reportHeader))
        , reader_(r) {
        // Check every section now so a wrong field name fails before any page.
        auto check = [&](const Section& s) {
            for (const Element& e : s.elements)
                text_.check(e);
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
        for (const Section& s : groups_.continuedHeaders())
            check(s);
        check(continuedReportHeader_);
        continuedSection_ = continuedLineSection(t_, *flow_.doc);
    }

    bool formSheet() const { return sheet_.formSheet(); }
    const Template& tmpl() const { return t_; }

    // The main report's one line over every page after the first.
    void emitContinued() {
        if (t_.continued.isEmpty() || flow_.doc->pageCount() < 2)
            return;
        const Section& s = continuedSection_;
        const FittedSection f = fitter_.fit(s, nullptr, false, SectionFitter::Fonts::Document);
        placer_.place(s, f, flow_.y, false);
        flow_.y += f.height;
    }

    void begin() {
        // The report header opens the first page, above its page header.
        if (main_)
            flow_.deferPageHeader = true;
        // A subreport without rows leaves no block on the sheet.
        if (sheet_.rows() && (main_ || !reader_.atEnd()))
            sheet_.begin();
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

    // Processes rows until the document has reached pageTarget pages.
    bool run(int pageTarget) {
        const int groups = groups_.count();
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
            const int level = next_ == 0 ? 0 : groups_.firstChange(prev_, row);
            if (next_ != 0)
                for (int k = groups - 1; k >= level; --k)
                    emitGroupFooter(k, &prev_);
            for (int k = level; k < groups; ++k)
                emitGroupHeader(k, &row);
            totals_.add(row);
            emitSection(t_.detail, &row, next_);
            ++next_;
        }
        if (!finished_) {
            const QVariantList* last = next_ ? &row_ : nullptr;
            if (next_)
                for (int k = groups - 1; k >= 0; --k)
                    emitGroupFooter(k, last);
            if (sheet_.rows() && !t_.reportFooter.elements.isEmpty())
                sheet_.lines(t_.reportFooter, last, SheetRow::GrandTotal, 0);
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
        c.totals = totals_.state();
        c.at = reader_.position();
        c.y = flow_.y;
        c.pageStartY = flow_.pageStartY;
        c.deferPageHeader = flow_.deferPageHeader;
        c.groups = groups_.state();
    }

    // Goes on from a checkpoint of the same report, whose page is open.
    void resume(const Checkpoint& c) {
        next_ = c.next;
        row_ = c.row;
        prev_.clear();
        totals_.restore(c.totals);
        reader_.seek(c.at);
        finished_ = false;
        flow_.pageOpen = true;
        flow_.y = c.y;
        flow_.pageStartY = c.pageStartY;
        flow_.deferPageHeader = c.deferPageHeader;
        groups_.restore(c.groups);
    }

    // A page header or footer of the main report.
    void emitPageSection(const Section& s) {
        if (s.kind == SectionKind::PageHeader && s.present)
            markHeaderPart();
        emitHeading(s);
    }

private:
    static QList<int> mapFonts(const Template& t, Document& doc) {
        QList<int> map;
        for (const FontSpec& f : t.fonts)
            map << addFont(doc, f);
        return map;
    }

    static int addFont(Document& doc, const FontSpec& f) {
        int i = int(doc.fonts.indexOf(f));
        if (i < 0) {
            doc.fonts << f;
            i = int(doc.fonts.size()) - 1;
        }
        return i;
    }

    static QString templateName(const Template& t, const QString& name) {
        QString s = QFileInfo(t.path).fileName();
        if (!name.isEmpty())
            s += QStringLiteral(": ") + name;
        return s;
    }

    // The continued line: the template's first font, a point smaller and
    // italic, one line across the page; its element names a document font.
    static Section continuedLineSection(const Template& t, Document& doc) {
        Element line;
        line.kind = ElementKind::Text;
        line.text = t.continued;
        line.w = t.contentWidth();
        line.oneLine = true;
        FontSpec small = t.fonts.value(0);
        small.size = std::max(SectionFitter::kFloorSize, small.size - 1);
        small.bold = false;
        small.italic = true;
        line.font = addFont(doc, small);
        Section s;
        s.kind = SectionKind::PageHeader;
        s.elements << line;
        s.height = doc.fonts[line.font].size * 1.25 + 2;
        return s;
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
        const FittedSection head = fitter_.fit(t_.reportHeader, nullptr, true);
        double need = head.height + (t_.pageHeader.present ? t_.pageHeader.height : 0);
        if (!reader_.atEnd()) {
            for (const Group& g : t_.groups)
                need += g.header.height;
            need += t_.detail.height;
        }
        ensureRoom(need);
        if (t_.reportHeader.present || !t_.reportHeader.elements.isEmpty()) {
            placer_.place(t_.reportHeader, head, flow_.y);
            flow_.y += head.height;
        }
        if (t_.pageHeader.present)
            emitSubreportHeading(t_.pageHeader);
        flow_.onNewPage = [this] {
            if (flow_.continued)
                flow_.continued();
            if (!continuedReportHeader_.elements.isEmpty())
                emitSubreportHeading(continuedReportHeader_);
            if (t_.pageHeader.present)
                emitSubreportHeading(t_.pageHeader);
        };
    }

    void endSubreport() {
        if (!main_ && savedNewPage_)
            flow_.onNewPage = savedNewPage_;
    }

    void placeSubreports(const QString& placement) {
        for (int i = 0; i < r_.subreports.size(); ++i) {
            if (r_.subreportPlacements.value(i) != placement)
                continue;
            const QString name = t_.subreports.value(i).name;
            if (sheet_.rows()) {
                auto& parts = flow_.doc->sheetParts;
                while (parts.size() <= i)
                    parts << SheetPart{};
                const Template& st = *r_.subreports[i].tmpl;
                parts[i] = SheetPart{name, st.sheetHeadings, st.sheetFormats};
            }
            Filler sub(r_.subreports[i], flow_, sheet_.rows(), false, i + 1, name);
            sub.begin();
            sub.run(std::numeric_limits<int>::max());
        }
    }

    // The page's headings are this part's, unless another's came first.
    void markHeaderPart() {
        Page& page = flow_.doc->pages.back();
        if (page.firstPart < 0 && page.headerPart < 0)
            page.headerPart = qint16(part_);
    }

    // A subreport's headings at the top of a page (or under its title).
    void emitSubreportHeading(const Section& s) {
        markHeaderPart();
        emitHeading(s);
    }

    // A band drawn where the page flow stands, as it is: no row, no growth.
    void emitHeading(const Section& s) {
        const FittedSection f = fitter_.fit(s, nullptr, false);
        placer_.place(s, f, flow_.y, false);
        flow_.y += f.height;
    }

    void newPage() {
        flow_.openPage();
        repeatOpenGroups();
        flow_.pageStartY = flow_.y;
    }

    void ensureRoom(double height) {
        if (flow_.needsPage(height))
            newPage();
    }

    void emitSection(const Section& s, const QVariantList* row, int dataRow) {
        if (!s.present && s.elements.isEmpty())
            return;
        const FittedSection f = fitter_.fit(s, row, true);
        ensureRoom(f.height);
        placer_.place(s, f, flow_.y);
        flow_.y += f.height;
        if (sheet_.rows() && s.kind == SectionKind::Detail && dataRow >= 0)
            sheet_.detail(s, row, dataRow, reader_.kept());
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
        if (g.newPage && flow_.pageHasRows())
            newPage();
        ensureRoom(need);
        totals_.startGroup(k);
        bool tokens = false;
        const QString title = text_.heading(k, row, &tokens);
        if (main_)
            flow_.doc->outline << OutlineEntry{title, k, flow_.doc->pageCount() - 1,
                                               float(flow_.y)};
        if (sheet_.rows())
            sheet_.groupTitle(k, title);
        const FittedSection f = fitter_.fit(g.header, row, true);
        placer_.place(g.header, f, flow_.y);
        flow_.y += f.height;
        groups_.opened(k, row);
    }

    void emitGroupFooter(int k, const QVariantList* row) {
        const Group& g = t_.groups[k];
        if (sheet_.rows() && g.footer.present)
            sheet_.lines(g.footer, row, SheetRow::GroupFooter, k);
        if (g.footer.present)
            emitSection(g.footer, row, -1);
        groups_.closed(k);
    }

    // The headings of the groups a new page goes on with, marked as continued.
    void repeatOpenGroups() {
        for (int k = 0; k < groups_.open(); ++k) {
            const Section& s = groups_.continuedHeader(k);
            if (s.elements.isEmpty())
                continue;
            const FittedSection f = fitter_.fit(s, &groups_.firstRow(k), true);
            placer_.place(s, f, flow_.y);
            flow_.y += f.height;
        }
    }

    const FilledReport& r_;
    const Template& t_;
    PageFlow& flow_;
    bool main_;
    int part_ = 0;
    QList<int> fontMap_; // the document's font of each of the template's
    FieldText text_;
    GroupBreaks groups_;
    Totals totals_;
    SectionFitter fitter_;
    SectionPlacer placer_;
    SheetRowWriter sheet_;
    Section continuedReportHeader_;
    Section continuedSection_;
    std::function<void()> savedNewPage_;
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
    PageFlow flow;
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
