#pragma once

#include "platform/sql/RowBatch.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

namespace pelmar {

class SqlConnection;

// A query's rows read forward in batches through a server-side cursor on its
// connection.  Closing it (or destroying it) ends the cursor; the last open
// cursor of a connection ends the transaction that holds them.
class RowCursor {
public:
    RowCursor(SqlConnection* connection, QString name, QStringList columns,
              std::shared_ptr<const RowBatch> first, int batchRows, bool more);
    ~RowCursor();
    RowCursor(const RowCursor&) = delete;
    RowCursor& operator=(const RowCursor&) = delete;

    const QStringList& columns() const { return columns_; }
    // The next batch, or null after the last row.  Throws pelmar::Error.
    std::shared_ptr<const RowBatch> next();
    void close();

private:
    QPointer<SqlConnection> connection_;
    QString name_;
    QStringList columns_;
    std::shared_ptr<const RowBatch> first_;
    int batchRows_;
    bool open_;
};

} // namespace pelmar
