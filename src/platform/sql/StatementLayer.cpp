#include "platform/sql/StatementLayer.h"

#include "platform/Error.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/StatementTranslator.h"

namespace pelmar {
namespace {

StatementRunner* g_runner = nullptr;

StatementRunner& requireRunner() {
    if (!g_runner)
        throw Error(QStringLiteral("There is no database session: sign in first."));
    return *g_runner;
}

} // namespace

// PostgreSQL cannot hold a NUL in text; refused here with a message rather
// than by the server in the middle of the audit record.
static void refuseNul(const QString& text) {
    if (text.contains(QChar(0)))
        throw Error(QStringLiteral("A value contains a NUL character (code 0), which the database "
                                   "cannot store. Remove it and try again."));
}

RecordSet ConnectionStatementRunner::run(const QString& statement) {
    refuseNul(statement);
    // Translate first, so a refused text is neither logged as run nor sent.
    const TranslatedStatement translated = translateStatement(statement);
    logRun(QStringLiteral("statement"), statement, {}, {}, {}, {});
    try {
        try {
            return connection_.query(translated.sql, translated.values);
        } catch (const ConnectionLost& lost) {
            // The server stopped under it and the connection is back, on
            // the next server of the list when the first is gone.  A read
            // or a recompute of a whole run is run again there; anything
            // else might count twice, and the user is told.
            if (!translated.rerunnable)
                throw;
            logRun(QStringLiteral("statement"), statement, {}, {}, {},
                   QStringLiteral("run again: ") + lost.description());
            return connection_.query(translated.sql, translated.values);
        }
    } catch (const Error& e) {
        // The user reads the message; the audit log keeps what the server said.
        try {
            logRun(QStringLiteral("statement"), statement, {}, {}, {},
                   QStringLiteral("failed: ") +
                       (e.detail().isEmpty() ? e.description() : e.detail()));
        } catch (const Error&) {
        }
        throw;
    }
}

void ConnectionStatementRunner::logRun(const QString& action, const QString& statement,
                                       const QString& templatePath, const QString& database,
                                       const QStringList& parameters, const QString& detail) {
    for (const QString& text : {action, statement, templatePath, database, detail})
        refuseNul(text);
    for (const QString& p : parameters)
        refuseNul(p);
    // An empty list binds as NULL through the driver; an array literal keeps
    // every value, quotes included, as data.
    QStringList items;
    for (QString p : parameters)
        items << QLatin1Char('"') +
                     p.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
                         .replace(QLatin1Char('"'), QLatin1String("\\\"")) +
                     QLatin1Char('"');
    const auto orNull = [](const QString& s) { return s.isNull() ? QVariant() : QVariant(s); };
    connection_.query(QStringLiteral("SELECT reports.log_run(?, ?, ?, ?, ?::pg_catalog.text[], ?)"),
                      {action, orNull(statement), orNull(templatePath), orNull(database),
                       QVariant(QLatin1Char('{') + items.join(QLatin1Char(',')) + QLatin1Char('}')),
                       orNull(detail)});
}

StatementRunner* setStatementRunner(StatementRunner* runner) {
    StatementRunner* previous = g_runner;
    g_runner = runner;
    return previous;
}

StatementRunner* statementRunner() {
    return g_runner;
}

void ExecuteSql(const QString& statement) {
    requireRunner().run(statement);
}

RecordSet ExecuteSqlForRows(const QString& statement) {
    return requireRunner().run(statement);
}

void OpenRecordset(RecordSet& recordSet, const QString& statement) {
    if (recordSet.isOpen())
        recordSet.close();
    recordSet = requireRunner().run(statement);
}

void logRun(const QString& action, const QString& statement, const QString& templatePath,
            const QString& database, const QStringList& parameters, const QString& detail) {
    if (g_runner)
        g_runner->logRun(action, statement, templatePath, database, parameters, detail);
}

} // namespace pelmar
