#pragma once
// The one reader of the brace tokens in a template's texts and query:
// "{?Name}" is a parameter, "{Name}" a field or special value.  Templates
// are tokenized when they are read, so a typo is refused at load with its
// line instead of being met at run time.

#include <QList>
#include <QString>

namespace pelmar::engine {

struct TemplateToken {
    enum Kind { Literal, Parameter, Name };
    Kind kind = Literal;
    QString text; // the literal text, or the name inside the braces
};

// Why a text or query could not be tokenized, and where (a character offset).
struct TokenFault {
    QString fault;
    int offset = 0;
};

// A text element: every '{' opens a token that must close on the same line.
// Throws TokenFault.
QList<TemplateToken> tokenizeText(const QString& text);

// A query: "{?Name}" tokens outside quoted text and comments; anything else,
// braces included, is SQL.  Throws TokenFault.
QList<TemplateToken> tokenizeQuery(const QString& query);

} // namespace pelmar::engine
