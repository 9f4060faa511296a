#pragma once
// The texts of a report's elements for one row: fields looked up among the
// query's columns, {tokens} in texts filled in, each element read once.

#include "engine/Report.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <vector>

namespace pelmar::engine {

class FieldText {
public:
    explicit FieldText(const FilledReport& report);

    // The query's column of a field; a name it does not return fails with
    // the template's line.
    int column(const QString& field, int line, const QString& what) const;
    // The query's column of a field, or -1.
    int columnOrNone(const QString& field) const;
    // Reads an element now, so a wrong field name fails before any page.
    void check(const Element& e) { pieces(e); }
    // A field element's value in a row.
    QVariant value(const Element& e, const QVariantList& row) {
        return row.value(pieces(e).first().column);
    }
    // A text element filled in for a row (or none); pageTokens is set when it
    // holds "Page N of M" tokens, left for the outputs.
    QString expand(const Element& e, const QVariantList* row, bool* pageTokens);
    // A group's heading for its first row.
    QString heading(int group, const QVariantList* row, bool* pageTokens) {
        return expand(headings_[size_t(group)], row, pageTokens);
    }

private:
    struct Piece {
        enum Kind { Literal, Field, Param, Company, PageToken, PrintDate } kind;
        QString text;
        int column = -1;
    };
    const QList<Piece>& pieces(const Element& e);
    QList<Piece> textPieces(const QString& s) const;

    const FilledReport& r_;
    QHash<QString, int> columnIndex_;
    QHash<const Element*, QList<Piece>> pieces_;
    std::vector<Element> headings_; // one per group, read as a text
};

} // namespace pelmar::engine
