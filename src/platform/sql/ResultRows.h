#pragma once
// A libpq result as a batch of rows.  Cursors whose columns all have a
// binary form the batch reads directly are fetched in binary; either way a
// cell holds the value the Qt driver would give for its text.

#include "platform/sql/RowBatch.h"

#include <QString>
#include <QStringList>
#include <libpq-fe.h>
#include <memory>

namespace pelmar {

// The result's rows; its column names are added to *columns when given.
std::shared_ptr<RowBatch> toBatch(PGresult* result, QStringList* columns);
// Whether every column of a declared cursor reads in binary.
bool cursorReadsBinary(PGconn* conn, const QString& cursor);

} // namespace pelmar
