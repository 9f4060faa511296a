/*
 * Compares the schema level the database reports with kSchemaLevel and throws a message for the
 * user when they differ. The message says whether the database must be set up again or a newer
 * program installed. Equal levels pass both checks and return.
 */
#include "platform/user/SchemaLevel.h"

#include "platform/Error.h"
#include "platform/sql/SqlConnection.h"

namespace pelmar {

void requireSchemaLevel(SqlConnection& connection, const QString& database) {
    // A database set up before the level was kept has no such function.
    const bool known = connection
                           .query(QStringLiteral("SELECT pg_catalog.to_regprocedure("
                                                 "'reports.schema_level()') IS NOT NULL AS known"))
                           .field(QStringLiteral("known"))
                           .toBool();
    // A database without reports.schema_level() counts as level 1, so with kSchemaLevel 3 it is
    // sent to the setup program.
    const int level =
        known ? connection.query(QStringLiteral("SELECT reports.schema_level() AS level"))
                    .field(QStringLiteral("level"))
                    .toInt()
              : 1;
    // With kSchemaLevel 3, a level of 1 or 2 asks for the database to be set up again, while 4 or
    // more, below, asks for a newer program.
    if (level < kSchemaLevel) {
        throw Error(QStringLiteral("The database %1 was set up for an older version of Pelmar "
                                   "Reports (schema %2; this program needs %3).\n"
                                   "Ask the system administrator to run pelmar-reports-setup-db "
                                   "on it.")
                        .arg(database)
                        .arg(level)
                        .arg(kSchemaLevel));
    }
    if (level > kSchemaLevel) {
        throw Error(QStringLiteral("The database %1 was set up for a newer version of Pelmar "
                                   "Reports (schema %2; this program knows %3).\n"
                                   "Install the newer program on this workstation.")
                        .arg(database)
                        .arg(level)
                        .arg(kSchemaLevel));
    }
}

} // namespace pelmar
