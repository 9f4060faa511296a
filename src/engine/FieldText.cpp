/*
 * Resolves a report's element texts against the query's columns for one row. The constructor
 * indexes the columns by lowercased name and wraps each group's heading as a text element.
 * pieces() parses an element once, into a single Field piece or, through textPieces(), into
 * literal runs and tokens, and caches the list under the element's address, so each element must
 * stay at one address while this object lives. expand() walks the cached pieces, filling in row
 * values, parameters, the company name and the current date.
 */
#include "engine/FieldText.h"

#include "engine/Format.h"
#include "platform/Error.h"

#include <QLocale>

namespace pelmar::engine {

FieldText::FieldText(const FilledReport& report)
    : r_(report) {
    for (int i = 0; i < r_.columns.size(); ++i)
        columnIndex_.insert(r_.columns[i].toLower(), i);
    // headings_ is filled only here and does not grow afterwards, so its elements keep the
    // addresses pieces_ is keyed by; heading(k) reads entry k, one per group in template order.
    for (const Group& g : r_.tmpl->groups) {
        Element e;
        e.kind = ElementKind::Text;
        e.text = g.heading;
        headings_.push_back(e);
    }
}

int FieldText::column(const QString& field, int line, const QString& what) const {
    const auto it = columnIndex_.constFind(field.toLower());
    if (it != columnIndex_.constEnd())
        return *it;
    throw Error(QStringLiteral("The report template \"%1\" is not valid: line %2: the %3 field "
                               "\"%4\" is not among the columns the query returns (%5).")
                    .arg(r_.tmpl->path)
                    .arg(line)
                    .arg(what, field, r_.columns.join(", ")));
}

int FieldText::columnOrNone(const QString& field) const {
    const auto it = columnIndex_.constFind(field.toLower());
    return it == columnIndex_.constEnd() ? -1 : *it;
}

// A Field element becomes one piece holding its column, and an unknown field throws from column()
// on the first call, which check() relies on; kinds other than Field and Text cache an empty list.
const QList<FieldText::Piece>& FieldText::pieces(const Element& e) {
    auto it = pieces_.find(&e);
    if (it != pieces_.end())
        return *it;
    QList<Piece> pieces;
    if (e.kind == ElementKind::Field)
        pieces << Piece{Piece::Field, {}, column(e.field, e.line, QStringLiteral("shown"))};
    else if (e.kind == ElementKind::Text)
        pieces = textPieces(e.text);
    return *pieces_.insert(&e, pieces);
}

// A text's literal runs and its {tokens}; a {name} that is no token nor
// column stays as written.
QList<FieldText::Piece> FieldText::textPieces(const QString& s) const {
    QList<Piece> pieces;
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
        // Example with a column named amount: "Sum {Amount} in {?Region}" gives literal "Sum ", a
        // Field piece for amount's column, literal " in ", then Param "region"; a "{" with no
        // later "}" ends the scan and stays literal.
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
            // An unrecognized {name} joins the running literal, braces and all, so it merges with
            // the text around it.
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
    return pieces;
}

QString FieldText::expand(const Element& e, const QVariantList* row, bool* pageTokens) {
    QString out;
    for (const Piece& p : pieces(e)) {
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
        // pageTokens is written without a null check, so callers must pass a pointer whenever the
        // text may hold a page token.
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

} // namespace pelmar::engine
