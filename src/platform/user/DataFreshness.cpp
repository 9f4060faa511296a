/*
 * Reads the reporting server's replication status into a DataFreshness and turns it into the texts
 * the user sees. Only read fetches anything; asOfText and signInWarning work on the value it
 * returned, and requireDataThrough calls read again each second until the data is recent enough or
 * the wait runs out. When reporting is false, both texts are empty and the wait returns at once.
 */
#include "platform/user/DataFreshness.h"

#include "platform/Error.h"
#include "platform/sql/RecordSet.h"
#include "platform/sql/SqlConnection.h"

#include <QThread>

namespace pelmar {

namespace {
const QString kStampFormat = QStringLiteral("MM/dd/yyyy HH:mm:ss");
}

DataFreshness DataFreshness::read(SqlConnection& connection) {
    const RecordSet r = connection.query(QStringLiteral(
        "SELECT s.reporting, extract(epoch FROM s.as_of)::float8 AS as_of, s.problem "
        "FROM reports.replication_status() s"));
    DataFreshness f;
    f.reporting = r.field(QStringLiteral("reporting")).toBool();
    // A NULL as_of leaves asOf invalid, which the texts below treat as nothing received yet. The
    // server sends seconds since the epoch as a float, so 1.5 becomes 1500 milliseconds, and the
    // cast drops anything below a millisecond.
    if (!r.isNull(QStringLiteral("as_of")))
        f.asOf = QDateTime::fromMSecsSinceEpoch(
            qint64(r.field(QStringLiteral("as_of")).toDouble() * 1000.0));
    f.problem = r.field(QStringLiteral("problem")).toString();
    return f;
}

QString DataFreshness::asOfText() const {
    if (!reporting)
        return {};
    if (!asOf.isValid())
        return QStringLiteral("Data as of: not yet received");
    return QStringLiteral("Data as of %1").arg(asOf.toString(kStampFormat));
}

QString DataFreshness::signInWarning(const QDateTime& now, qint64 maxBehindSeconds) const {
    if (!reporting)
        return {};
    if (!problem.isEmpty())
        return QStringLiteral("This reporting server is not up to date: %1. Reports show the data "
                              "received so far; tell the system administrator.")
            .arg(problem);
    // An invalid asOf gives no warning here. With the default limit of 900, data 901 seconds
    // behind now warns and data 900 seconds behind does not.
    if (asOf.isValid() && asOf.secsTo(now) > maxBehindSeconds)
        return QStringLiteral("This reporting server is behind the live server: its data is as of "
                              "%1. Tell the system administrator if this lasts.")
            .arg(asOf.toString(kStampFormat));
    return {};
}

void requireDataThrough(SqlConnection& connection, const QDateTime& through, int waitSeconds) {
    // waited counts the sleeps already taken. With waitSeconds 3 the status is read four times,
    // one second apart, before the error; with 0 it is read once and the thread never sleeps. Each
    // sleep blocks the calling thread.
    for (int waited = 0;; ++waited) {
        const DataFreshness f = DataFreshness::read(connection);
        if (!f.reporting || (f.asOf.isValid() && f.asOf >= through))
            return;
        if (waited >= waitSeconds) {
            QString why = f.asOf.isValid() ? QStringLiteral("it has the data up to %1 only")
                                                 .arg(f.asOf.toString(kStampFormat))
                                           : QStringLiteral("it has received nothing yet");
            if (!f.problem.isEmpty())
                why += QStringLiteral(" (%1)").arg(f.problem);
            throw Error(QStringLiteral("This reporting server has not yet received everything the "
                                       "live server recorded up to %1: %2. Run it again later.")
                            .arg(through.toString(kStampFormat), why));
        }
        QThread::sleep(1);
    }
}

} // namespace pelmar
