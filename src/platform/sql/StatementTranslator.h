#pragma once

#include <QString>
#include <QVariantList>

namespace pelmar {

// What the server runs for one statement text: PostgreSQL with '?'
// placeholders and the values that bind to them.
struct TranslatedStatement {
    QString sql;
    QVariantList values;
    // Safe to run again when the connection broke while it ran: a read of
    // the live server's rows, or a recompute that replaces its run's rows.
    bool rerunnable = false;
    bool operator==(const TranslatedStatement&) const = default;
};

// Translates the statement texts the dialogs build into PostgreSQL:
//   Database..procedure 'text', 'it''s', 42     (with or without a blank
//                                                 before the first argument)
//   the hospital record query
// Database names are case-insensitive; a procedure must be one the program
// knows.  Any other shape (a second statement, a comment, a stray quote, an
// unknown procedure) throws pelmar::Error naming the statement, and nothing
// of it reaches the server.
TranslatedStatement translateStatement(const QString& statement);

} // namespace pelmar
