/*
 * Splits template texts and SQL queries into literal runs and brace tokens. tokenizeText treats
 * every '{' as the start of a token, while tokenizeQuery only looks for "{?" outside quoted text
 * and comments and leaves everything else as SQL. Both pass literal runs to addLiteral and hand
 * each token to readToken, which returns where scanning resumes or throws a TokenFault at the
 * offset of the opening brace.
 */
#include "engine/TemplateTokens.h"

namespace pelmar::engine {
namespace {

void addLiteral(QList<TemplateToken>& out, QStringView text) {
    if (text.isEmpty())
        return;
    // Appends to a trailing literal instead of adding a new one, so a run of plain text stays a
    // single token.
    if (!out.isEmpty() && out.last().kind == TemplateToken::Literal)
        out.last().text += text;
    else
        out << TemplateToken{TemplateToken::Literal, text.toString()};
}

// Reads the token that opens at 'open'; returns the offset after its '}'.
int readToken(const QString& s, int open, QList<TemplateToken>& out) {
    // A token must close before the next '{' or line break: in "{a {b}" the '}' is at 5 but the
    // stop is at 3, so it is refused.
    const int close = int(s.indexOf(QLatin1Char('}'), open));
    const int stop = [&] {
        for (int i = open + 1; i < s.size(); ++i)
            if (s[i] == QLatin1Char('{') || s[i] == QLatin1Char('\n'))
                return i;
        return int(s.size());
    }();
    if (close < 0 || close > stop) {
        // The fault quotes at most 24 characters from the '{', cut at the stop, so a long unclosed
        // line is not echoed whole.
        const QString start = s.mid(open, std::min(stop, open + 24) - open).trimmed();
        throw TokenFault{QStringLiteral("the token \"%1\" is not closed with '}'").arg(start),
                         open};
    }
    // Trimming makes "{ Name }" the same token as "{Name}".
    QString name = s.mid(open + 1, close - open - 1).trimmed();
    TemplateToken token{TemplateToken::Name, name};
    if (name.startsWith(QLatin1Char('?'))) {
        // "{? Start }" becomes the Parameter "Start"; a bare "{?}" is refused.
        token = {TemplateToken::Parameter, name.mid(1).trimmed()};
        if (token.text.isEmpty())
            throw TokenFault{QStringLiteral("the token \"{?}\" names no parameter"), open};
    } else if (name.isEmpty()) {
        throw TokenFault{QStringLiteral("the token \"{}\" names nothing"), open};
    }
    out << token;
    return close + 1;
}

} // namespace

QList<TemplateToken> tokenizeText(const QString& text) {
    QList<TemplateToken> out;
    int i = 0;
    while (i < text.size()) {
        const int open = int(text.indexOf(QLatin1Char('{'), i));
        if (open < 0) {
            addLiteral(out, QStringView(text).mid(i));
            break;
        }
        addLiteral(out, QStringView(text).mid(i, open - i));
        i = readToken(text, open, out);
    }
    return out;
}

QList<TemplateToken> tokenizeQuery(const QString& query) {
    QList<TemplateToken> out;
    int literalStart = 0;
    int i = 0;
    // The lambda captures i by reference and i still points at the opening quote or comment, so an
    // unclosed one is reported where it starts.
    const auto skipTo = [&](int from, QStringView end, const char* what) {
        const int at = int(query.indexOf(end, from));
        if (at < 0)
            throw TokenFault{QStringLiteral("%1 is not closed").arg(QLatin1String(what)), i};
        return at + int(end.size());
    };
    while (i < query.size()) {
        const QChar c = query[i];
        const QChar next = i + 1 < query.size() ? query[i + 1] : QChar();
        if (c == QLatin1Char('\'')) {
            // A doubled quote still works: in 'it''s' the first skip ends after 'it' and the next
            // quote opens a new run ending after 's'.
            i = skipTo(i + 1, u"'", "a quoted text");
        } else if (c == QLatin1Char('"')) {
            i = skipTo(i + 1, u"\"", "a quoted name");
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            const int end = int(query.indexOf(QLatin1Char('\n'), i));
            // A line comment that ends the query without a newline runs to its end.
            i = end < 0 ? int(query.size()) : end + 1;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            i = skipTo(i + 2, u"*/", "a comment");
        } else if (c == QLatin1Char('{') && next == QLatin1Char('?')) {
            addLiteral(out, QStringView(query).mid(literalStart, i - literalStart));
            i = readToken(query, i, out);
            // Quoted text and comments stay inside the literal because literalStart only moves
            // past tokens.
            literalStart = i;
        } else {
            ++i;
        }
    }
    addLiteral(out, QStringView(query).mid(literalStart));
    return out;
}

} // namespace pelmar::engine
