/*
 * Serves in-memory tables as report row sources. TableRows calls the test's answer function once
 * per query and wraps the table in a TableSource, which hands it out in RowBatch chunks the way a
 * database cursor would. TableRowsInUse installs a TableRows for its lifetime.
 */
#include "TableRows.h"

#include "platform/Error.h"
#include "reporting/ReportRows.h"

#include <QDate>
#include <QTime>
#include <algorithm>

namespace pelmar::test {

namespace {

// Null values become null cells whatever the kind; dates go in as Julian day numbers, times as
// milliseconds since midnight (00:01:00 gives 60000), and bools and integers as 64-bit numbers.
void addCell(RowBatch& batch, RowBatch::Kind kind, const QVariant& v) {
    if (v.isNull())
        return batch.addNull();
    switch (kind) {
    case RowBatch::Text:
    case RowBatch::DateTime:
        return batch.addText(v.toString());
    case RowBatch::Bytes:
        return batch.addBytes(v.toByteArray());
    case RowBatch::Double:
        return batch.addDouble(v.toDouble());
    case RowBatch::Date:
        return batch.addNumber(v.toDate().toJulianDay());
    case RowBatch::Time:
        return batch.addNumber(v.toTime().msecsSinceStartOfDay());
    case RowBatch::Bool:
    case RowBatch::Int:
    case RowBatch::LongLong:
        return batch.addNumber(v.toLongLong());
    }
}

class TableSource : public engine::RowSource {
public:
    explicit TableSource(Table table)
        : table_(std::move(table)) {
        if (table_.kinds.size() != table_.columns.size())
            throw Error(QStringLiteral("The table answering a query has %1 columns but %2 kinds.")
                            .arg(table_.columns.size())
                            .arg(table_.kinds.size()));
    }
    const QStringList& columns() const override { return table_.columns; }
    std::shared_ptr<const RowBatch> next() override {
        if (at_ >= table_.rows.size())
            return nullptr;
        // The first batch holds up to 500 rows, later ones up to 8192: 10000 rows come as 500,
        // 8192 and 1308, then nullptr.
        const qsizetype n = std::min<qsizetype>(at_ == 0 ? 500 : 8192, table_.rows.size() - at_);
        auto batch = std::make_shared<RowBatch>(table_.kinds);
        batch->reserve(int(n));
        for (qsizetype r = at_; r < at_ + n; ++r) {
            for (int c = 0; c < table_.kinds.size(); ++c)
                addCell(*batch, table_.kinds[c], table_.rows[r].value(c));
            batch->endRow();
        }
        at_ += n;
        return batch;
    }

private:
    Table table_;
    qsizetype at_ = 0;
};

} // namespace

std::unique_ptr<engine::RowSource> TableRows::open(const engine::RowQuery& query) {
    return std::make_unique<TableSource>(answer_(query));
}

TableRowsInUse::TableRowsInUse(TableRows::Answer answer) {
    setReportRowSources(std::make_shared<TableRows>(std::move(answer)));
}

TableRowsInUse::~TableRowsInUse() {
    setReportRowSources(nullptr);
}

} // namespace pelmar::test
