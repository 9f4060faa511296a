/*
 * Builds the spreadsheet rows of one report or subreport alongside its layout, pushing SheetRow
 * records onto the list it is given. The constructor maps the template's sheet fields to row
 * columns and, through planDetail, decides how a detail of several lines reaches the sheet. begin
 * then writes titles and headings, and detail and groupTitle are called for each detail row and
 * group as the report reads. A row either takes its cells straight from the row's columns or is
 * built by lines, which groups a section's elements by height and puts each value under its sheet
 * column or in the next free cell.
 */
#include "engine/SheetRowWriter.h"

#include "engine/FieldText.h"
#include "engine/Format.h"
#include "engine/Totals.h"

#include <QRegularExpression>

namespace pelmar::engine {

namespace {

// A figure printed as text ("1,541,420.00") is a number on the sheet.
QVariant sheetValue(const QString& text) {
    // Digits with comma grouping, an optional decimal part and an optional leading minus:
    // "1,541,420.00" becomes 1541420, while ".5", "1e3" or "12 kg" stay text.
    static const QRegularExpression number(QStringLiteral("^-?[0-9][0-9,]*(\\.[0-9]+)?$"));
    if (number.match(text).hasMatch()) {
        bool ok = false;
        const double d = QString(text).remove(',').toDouble(&ok);
        if (ok)
            return d;
    }
    return text;
}

} // namespace

SheetRowWriter::SheetRowWriter(SheetRows* rows, Document& doc, const Template& t, FieldText& text,
                               const Totals& totals, int part, bool main)
    : rows_(rows)
    , doc_(doc)
    , t_(t)
    , text_(text)
    , totals_(totals)
    , part_(part)
    , main_(main) {
    for (const QString& f : t_.sheetFields)
        source_ << text_.columnOrNone(f);
    planDetail();
}

// A detail of more than one line reaches the sheet whole: a form (its
// figures on many lines) line by line, label beside figure; otherwise its
// first line as the row and each further line as a row below it, each
// figure under the column it stands under on the page.
void SheetRowWriter::planDetail() {
    QList<double> lines;
    // Gathers the distinct heights of the detail's fields, heights within half a point counting as
    // one line.
    for (const Element& e : t_.detail.elements)
        if (e.kind == ElementKind::Field && std::none_of(lines.begin(), lines.end(), [&](double y) {
                return std::abs(y - e.y) <= 0.5;
            }))
            lines << e.y;
    // Three or more lines of fields make a form.
    if (lines.size() > 2) {
        formSheet_ = true;
        return;
    }
    if (lines.size() < 2)
        return;
    const double first = *std::min_element(lines.begin(), lines.end());
    for (const Element& e : t_.detail.elements) {
        // Only fields and texts below the first line go into extraLines_; the first line is the
        // row itself.
        if (e.y <= first + 0.5 || (e.kind != ElementKind::Field && e.kind != ElementKind::Text))
            continue;
        Element x = e;
        x.sheetColumn = -1;
        // An element takes the sheet column of a first-line element within 1.5 points of its x;
        // failing that, the first column whose left edge, by columnX, lies within 6 points.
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

double SheetRowWriter::columnX(int c) const {
    // The left edge of column c is the sum of the widths before it: widths 50 and 80 put column 2
    // at 130.
    double x = 0;
    for (int i = 0; i < c; ++i)
        x += t_.columns[i].width;
    return x;
}

void SheetRowWriter::begin() {
    titles();
    SheetRow h;
    h.kind = SheetRow::Heading;
    h.part = quint8(part_);
    // A form gets no heading row, and a heading row with no cells is not written.
    if (!formSheet_)
        for (const QString& s : t_.sheetHeadings)
            h.cells << s;
    if (!h.cells.isEmpty())
        rows_->push_back(std::move(h));
}

void SheetRowWriter::titles() {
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
    // Titles read top to bottom, then left to right at one height; the sort is stable, so equal
    // positions keep template order.
    std::stable_sort(texts.begin(), texts.end(),
                     [](auto a, auto b) { return a->y < b->y || (a->y == b->y && a->x < b->x); });
    // A subreport's block is titled by its topmost text (its headings follow).
    if (!main_ && texts.size() > 1)
        texts.resize(1);
    for (const Element* e : texts) {
        bool tokens = false;
        // Expanded with no row, as titles come before any data.
        const QString s = text_.expand(*e, nullptr, &tokens);
        if (s.trimmed().isEmpty())
            continue;
        SheetRow r;
        r.kind = SheetRow::Title;
        r.part = quint8(part_);
        r.cells << s;
        rows_->push_back(std::move(r));
    }
}

void SheetRowWriter::detail(const Section& s, const QVariantList* row, int dataRow, bool keptRows) {
    // A form, or a detail of texts alone (a header's address line), goes
    // to the sheet line by line as it reads.
    if (formSheet_ || t_.sheetFields.isEmpty()) {
        // Detail rows take the level after the last group's.
        lines(s, row, SheetRow::Detail, int(t_.groups.size()));
        return;
    }
    SheetRow r;
    r.kind = SheetRow::Detail;
    r.level = quint8(t_.groups.size());
    r.part = quint8(part_);
    // The main report's detail, when its rows are kept, points to its data row instead of copying
    // the cells.
    if (main_ && keptRows) {
        r.dataRow = dataRow;
    } else {
        for (int c : source_)
            r.cells << (c < 0 || !row ? QVariant() : row->value(c));
    }
    rows_->push_back(std::move(r));
    if (!extraLines_.elements.isEmpty())
        lines(extraLines_, row, SheetRow::Detail, int(t_.groups.size()), true);
}

void SheetRowWriter::groupTitle(int group, const QString& title) {
    // The group that titles a subreport's block gives no row of its own.
    if (title.trimmed().isEmpty() || (group == 0 && titledByGroup_))
        return;
    SheetRow r;
    r.kind = SheetRow::GroupHeader;
    r.level = quint8(group);
    r.part = quint8(part_);
    r.cells << title;
    rows_->push_back(std::move(r));
}

void SheetRowWriter::lines(const Section& s, const QVariantList* row, SheetRow::Kind kind,
                           int level, bool byColumn) {
    // Every line row has at least two cells, room for a label and its figure.
    const int n = std::max<int>(2, int(t_.sheetFields.size()));
    QList<const Element*> items;
    for (const Element& e : s.elements)
        if (e.kind == ElementKind::Text || e.kind == ElementKind::Total ||
            e.kind == ElementKind::RunningTotal || e.kind == ElementKind::Field)
            items << &e;
    // Elements are ordered by line, heights within half a point being one line, then left to
    // right; the loop below takes each run of one height as a row.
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
            // With byColumn a field fills its own column, the first value there winning.
            if (e.kind == ElementKind::Field && e.sheetColumn >= 0 && byColumn) {
                if (row && r.cells.value(e.sheetColumn).isNull())
                    r.cells[e.sheetColumn] = text_.value(e, *row);
                continue;
            }
            if (e.kind == ElementKind::Total || e.kind == ElementKind::RunningTotal) {
                v = totals_.value(e);
                // Its own column, or the figures' column it stands under on the page.
                const int c = e.sheetColumn >= 0 ? e.sheetColumn : columnUnder(e);
                // A total goes to that column only when it is a number column still empty, and is
                // otherwise placed loose. A label "Total" and a total under number column 3 give
                // "Total" in cell 0 and the figure in cell 3.
                if (c >= 0 && isNumberFormat(t_.sheetFormats.value(c)) && r.cells[c].isNull()) {
                    r.cells[c] = v;
                    continue;
                }
            } else if (e.kind == ElementKind::Field) {
                v = row ? text_.value(e, *row) : QVariant();
            } else {
                bool tokens = false;
                const QString text = text_.expand(e, row, &tokens).trimmed();
                // Texts with page tokens are left off the sheet, as are blank ones.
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
            // The row takes a number format only when every loose value that is neither a string
            // nor from a text shares one format.
            if (v.typeId() != QMetaType::QString && e.kind != ElementKind::Text) {
                if (looseFormat.isEmpty())
                    looseFormat = e.format;
                else if (looseFormat != e.format)
                    oneFormat = false;
            }
        }
        if (oneFormat && !looseFormat.isEmpty()) {
            QStringList& formats = doc_.rowFormats;
            qsizetype f = formats.indexOf(looseFormat);
            if (f < 0 && formats.size() < 255) {
                formats << looseFormat;
                f = formats.size() - 1;
            }
            // Stored one-based, 0 meaning no format. When the list already holds 255 formats and
            // lacks this one, f stays -1 and the row gets 0.
            r.format = quint8(f + 1);
        }
        // Loose values fill the first empty cells from the left, adding cells when all are taken.
        for (const QVariant& v : loose) {
            int c = 0;
            while (c < r.cells.size() && !r.cells[c].isNull())
                ++c;
            if (c == r.cells.size())
                r.cells << QVariant();
            r.cells[c] = v;
        }
        // A line with no value at all gives no row.
        if (std::any_of(r.cells.begin(), r.cells.end(),
                        [](const QVariant& v) { return !v.isNull(); }))
            rows_->push_back(std::move(r));
        i = j;
    }
}

int SheetRowWriter::columnUnder(const Element& e) const {
    int best = -1;
    // Starting at 0.5 means a total must overlap a field by more than half a point to count as
    // under it: a total at 100, 50 wide, and a field at 120, 60 wide, overlap by 30. With no such
    // field the result is -1.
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

} // namespace pelmar::engine
