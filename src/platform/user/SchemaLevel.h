#pragma once

#include <QString>

namespace pelmar {

class SqlConnection;

// The version of the database schema this program was built for
// (reports.schema_level() in db/00_foundation.sql); raised with it.
inline constexpr int kSchemaLevel = 3;

// Throws pelmar::Error with a plain message when the database was set up
// for an older or a newer program than this one.
void requireSchemaLevel(SqlConnection& connection, const QString& database);

} // namespace pelmar
