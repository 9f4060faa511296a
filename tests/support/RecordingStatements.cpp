/*
 * Replaces the statement runner while it lives, recording each statement text with its timeline
 * step and answering from scripted prefix rules.
 */
#include "RecordingStatements.h"

#include "Transcript.h"
#include "platform/Error.h"

namespace pelmar::test {

RecordingStatements::RecordingStatements()
    : previous_(setStatementRunner(this)) {}

RecordingStatements::~RecordingStatements() {
    // Restores the runner it replaced only if it is still the one installed.
    if (statementRunner() == this)
        setStatementRunner(previous_);
}

void RecordingStatements::answer(const QString& statementPrefix, const RecordSet& rows) {
    // Prepended, so the newest rule is tried first: after answer("SELECT", r) then fail("select
    // name", d), "SELECT name FROM t" throws and "SELECT id FROM t" yields r.
    rules_.prepend({statementPrefix, rows, {}});
}

void RecordingStatements::fail(const QString& statementPrefix, const QString& description) {
    rules_.prepend({statementPrefix, {}, description});
}

RecordSet RecordingStatements::run(const QString& statement) {
    // Recorded before matching, so statements that throw still appear.
    statements << statement;
    statementSteps << nextTimelineStep();
    for (const Rule& rule : rules_) {
        if (!statement.startsWith(rule.prefix, Qt::CaseInsensitive))
            continue;
        if (!rule.failure.isNull())
            throw Error(rule.failure);
        return rule.rows;
    }
    return RecordSet({}, {});
}

void RecordingStatements::logRun(const QString& action, const QString& statement,
                                 const QString& templatePath, const QString& database,
                                 const QStringList& parameters, const QString& detail) {
    log << LogEntry{action, statement, templatePath, database, parameters, detail};
}

RecordSet rowSet(const QStringList& columns, const QList<QVariantList>& rows) {
    return RecordSet(columns, rows);
}

} // namespace pelmar::test
