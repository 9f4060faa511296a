#pragma once

#include <QDateTime>
#include <QString>

namespace pelmar {

class SqlConnection;

// How fresh a reporting server's data is.  A database that subscribes to
// the hospital's live server receives its rows a little late; a single
// server's data is live and has no "as of".
struct DataFreshness {
    bool reporting = false;
    QDateTime asOf;  // every change the live server committed before this is here
    QString problem; // the subscription is broken or not yet copied: said plainly

    static DataFreshness read(SqlConnection& connection);

    // "Data as of 12/13/2026 01:30:05", or empty on a single server.
    QString asOfText() const;
    // What the user is told at sign-in: the problem, or how far behind the
    // data is when it is more than maxBehindSeconds old; empty when fine.
    QString signInWarning(const QDateTime& now, qint64 maxBehindSeconds = 900) const;
};

// Waits (up to waitSeconds, asking every second) until the reporting server
// has received everything the live server committed up to `through`; throws
// pelmar::Error with a plain message when it has not.  Returns at once on a
// single server.
void requireDataThrough(SqlConnection& connection, const QDateTime& through, int waitSeconds);

} // namespace pelmar
