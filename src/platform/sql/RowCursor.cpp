/*
 * Hands out a query's rows batch by batch: first the batch fetched when the cursor opened, then
 * batchRows more per next() from the connection. A batch shorter than batchRows means the cursor
 * is exhausted, so it is closed then. connection_ is a QPointer, so a deleted connection reads as
 * null.
 */
#include "platform/sql/RowCursor.h"

#include "platform/Error.h"
#include "platform/sql/SqlConnection.h"

#include <utility>

namespace pelmar {

RowCursor::RowCursor(SqlConnection* connection, QString name, QStringList columns,
                     std::shared_ptr<const RowBatch> first, int batchRows, bool more)
    : connection_(connection)
    , name_(std::move(name))
    , columns_(std::move(columns))
    , first_(std::move(first))
    , batchRows_(batchRows)
    , open_(more) {}

RowCursor::~RowCursor() {
    try {
        // Destructors must not throw, so close()'s Error stops here.
        close();
    } catch (const Error&) {
        // The connection went; so did its cursor.
    }
}

std::shared_ptr<const RowBatch> RowCursor::next() {
    if (first_) {
        // The opening batch is handed out once, and an empty one falls through to fetching.
        auto first = std::exchange(first_, nullptr);
        if (first->rowCount())
            return first;
    }
    if (!open_)
        return nullptr;
    if (!connection_)
        throw Error(
            QStringLiteral("The database connection closed while the report read its rows."));
    auto batch = connection_->fetchCursor(name_, batchRows_);
    // For example, asking for 500 rows and getting 320 closes the cursor, so the next call returns
    // null.
    if (batch->rowCount() < batchRows_)
        close();
    return batch->rowCount() ? batch : nullptr;
}

void RowCursor::close() {
    if (!open_)
        return;
    open_ = false;
    if (connection_)
        connection_->closeCursor(name_);
}

} // namespace pelmar
