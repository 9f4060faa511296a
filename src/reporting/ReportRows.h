#pragma once
// Where the reports the program opens read their rows: a server-side cursor
// on a connection kept for each log-on, unless a test hands in rows of its own.

#include "engine/RowSource.h"

#include <QString>
#include <memory>

namespace pelmar {

// Where a report's log-on finds the server's port and database.  Set from
// the signed-in session; a log-on names the server, schema and user.
struct ServerDefaults {
    int port = 5432;
    QString database;
    QString ports; // a list of servers with ports of their own (port is then -1)
};
void setServerDefaults(const ServerDefaults& defaults);
ServerDefaults serverDefaults();

// The rows' sources OpenReport hands to the reports it opens; replaced
// (a table held in memory) by tests, nullptr restores the cursors.
std::shared_ptr<engine::RowSources> reportRowSources();
void setReportRowSources(std::shared_ptr<engine::RowSources> sources);

// Drops the connections kept for reports (tests, sign-out).  Done at exit too.
void closeReportConnections();

} // namespace pelmar
