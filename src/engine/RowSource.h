#pragma once
// Where a report's rows come from.  The engine does not open connections:
// whoever opens a report hands it the rows' source (a server-side cursor in
// the program, a table held in memory in a test).

#include "platform/sql/RowBatch.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

namespace pelmar::engine {

// The log-on a report's tables were given.
struct LogOnInfo {
    QString server;
    QString database;
    QString userId;
    QString password;
    bool operator==(const LogOnInfo&) const = default;
};

// One query's rows, read forward a batch at a time.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual const QStringList& columns() const = 0;
    // The next batch, or null after the last row.  Throws pelmar::Error.
    virtual std::shared_ptr<const RowBatch> next() = 0;
};

// What a report asks its rows with: its query with the tables substituted,
// the values bound to its $n, and the log-on of its tables.
struct RowQuery {
    QString templatePath;
    QString sql;
    QVariantList boundValues;
    LogOnInfo logOn;
    // The rows are shown as they come: the first ones are wanted soonest.
    bool firstRowsSoon = false;
};

// Opens the rows of a report's queries; handed to the engine by whoever
// opens reports.
class RowSources {
public:
    virtual ~RowSources() = default;
    // Logs on now, so that a refused log-on shows when the report is opened.
    // Throws pelmar::Error naming the report.
    virtual void logOn(const LogOnInfo& logOn, const QString& templatePath) = 0;
    // Throws pelmar::Error with the server's message.
    virtual std::unique_ptr<RowSource> open(const RowQuery& query) = 0;
};

} // namespace pelmar::engine
