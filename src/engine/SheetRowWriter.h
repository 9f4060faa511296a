#pragma once
// A report's spreadsheet rows, made beside its pages: titles, headings, a
// row for each detail, a group's title, and footers line by line with each
// total in its column.

#include "engine/Document.h"

#include <QList>

namespace pelmar::engine {

class FieldText;
class Totals;

class SheetRowWriter {
public:
    // rows: where the rows go, or none when the layout makes no sheet; part:
    // 0 for the main report, a subreport's number otherwise.
    SheetRowWriter(SheetRows* rows, Document& doc, const Template& t, FieldText& text,
                   const Totals& totals, int part, bool main);

    SheetRows* rows() const { return rows_; }
    // A form (its figures on many lines) goes to the sheet as label and
    // figure lines, not as columns.
    bool formSheet() const { return formSheet_; }

    // The titles and the column headings that open the report's block.
    void begin();
    // keptRows: whether the row can be read again by its number, so the sheet
    // holds the number alone.
    void detail(const Section& s, const QVariantList* row, int dataRow, bool keptRows);
    void groupTitle(int group, const QString& title);
    // A footer (or a detail of texts) line by line: each total in its
    // column, every other text and figure of the line, labels first, in the
    // free cells from the left, so no figure lands without its label.
    // byColumn: fields and texts go under the column they stand under.
    void lines(const Section& s, const QVariantList* row, SheetRow::Kind kind, int level,
               bool byColumn = false);

private:
    void planDetail();
    void titles();
    double columnX(int c) const;
    int columnUnder(const Element& e) const;

    SheetRows* rows_;
    Document& doc_;
    const Template& t_;
    FieldText& text_;
    const Totals& totals_;
    int part_;
    bool main_;
    bool formSheet_ = false;
    bool titledByGroup_ = false; // a subreport's first group titles its block
    QList<int> source_;          // the query's column of each sheet column, or -1
    Section extraLines_;         // a detail's lines below its first
};

} // namespace pelmar::engine
