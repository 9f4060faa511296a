#pragma once
// Rows held in memory as a report's rows' sources, so the engine runs with
// no database: a test answers each query with a table of values.

#include "engine/RowSource.h"
#include "platform/sql/RowBatch.h"

#include <QList>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>

namespace pelmar::test {

// What a query gives: its columns, each column's kind as the database
// would send it, and the rows in order.
struct Table {
    QStringList columns;
    QList<RowBatch::Kind> kinds;
    QList<QVariantList> rows;
};

// Answers every query of a report with the table a function gives for it;
// the rows come in batches as a cursor's do (the first 500, then 8192 at a
// time).  Log-ons are taken as given.
class TableRows : public engine::RowSources {
public:
    using Answer = std::function<Table(const engine::RowQuery&)>;
    explicit TableRows(Answer answer)
        : answer_(std::move(answer)) {}
    void logOn(const engine::LogOnInfo&, const QString&) override {}
    std::unique_ptr<engine::RowSource> open(const engine::RowQuery& query) override;

private:
    Answer answer_;
};

// Hands the table's rows to every report OpenReport opens, until the
// returned object goes.
class TableRowsInUse {
public:
    explicit TableRowsInUse(TableRows::Answer answer);
    ~TableRowsInUse();
    TableRowsInUse(const TableRowsInUse&) = delete;
    TableRowsInUse& operator=(const TableRowsInUse&) = delete;
};

} // namespace pelmar::test
