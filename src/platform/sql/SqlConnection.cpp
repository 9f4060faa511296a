#include "platform/sql/SqlConnection.h"

#include "platform/Error.h"
#include "platform/sql/ConnectionOptions.h"
#include "platform/sql/ResultRows.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QEventLoop>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <exception>
#include <libpq-fe.h>
#include <openssl/crypto.h>

namespace pelmar {

// Lives on the database thread; jobs are posted to it as queued calls.
class DatabaseWorker : public QObject {
public:
    using QObject::QObject;
};

namespace {

// libpq's password exchange and TLS run OpenSSL on each database thread.
// OpenSSL's own clean-up at exit walks every thread's state without a lock,
// so a database thread still ending (a QThread's wait() returns before its
// thread-local destructors have run) could make the program crash on its way
// out, and a scheduled run end with a failure after its work was done.  The
// process's end frees it all anyway: before libpq first touches OpenSSL,
// ask it to leave that clean-up out.
[[maybe_unused]] const bool kNoOpenSslExitCleanup =
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

QString nextConnectionName() {
    static QAtomicInteger<int> counter;
    return QStringLiteral("pelmar-%1").arg(counter.fetchAndAddRelaxed(1));
}

// Everything the server and the driver said, for the program's log.
QString diagnostics(const QSqlError& error) {
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}

// The libpq connection behind a Qt one, or null.
PGconn* pgConnection(const QSqlDatabase& db) {
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // The driver registers the type under libpq's struct name.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

// Whether the connection still reaches its server.  A server that stopped
// or restarted has told its clients so and closed their sockets; reading
// what is waiting finds that out before a statement is sent into the void.
bool alive(const QSqlDatabase& db) {
    if (!db.isOpen())
        return false;
    PGconn* conn = pgConnection(db);
    if (!conn)
        return true; // not ours to judge; the statement will tell
    // The farewell message and the end of the stream may take a read each.
    for (int i = 0; i < 3 && PQstatus(conn) == CONNECTION_OK; ++i) {
        if (!PQconsumeInput(conn))
            break;
    }
    return PQstatus(conn) == CONNECTION_OK;
}

// Whether a failure means the server is gone.  A server that is shutting
// down says so (SQLSTATE class 57P) before it closes the socket, and the
// connection may still read as sound for a moment after.
bool serverGone(const QSqlDatabase& db, const QSqlError& error) {
    const QString state = error.nativeErrorCode();
    return state.startsWith(QLatin1String("57P")) || state.startsWith(QLatin1String("08")) ||
           !alive(db);
}

[[noreturn]] void refuseSignIn(const ConnectionSettings& s, const QString& why,
                               const QString& detail = {}) {
    throw Error(QStringLiteral("Cannot sign in to the server %1 (database %2) as %3:\n%4")
                    .arg(s.host, s.database, s.user, why),
                detail);
}

void openConnection(QSqlDatabase& db, const ConnectionSettings& s, int timeoutSeconds) {
    db.close();
    db.setHostName(s.host);
    db.setPort(s.ports.isEmpty() ? s.port : -1);
    db.setDatabaseName(s.database);
    db.setUserName(s.user);
    db.setPassword(s.password);
    if (const QString missing = missingRootCertificate(s.host); !missing.isEmpty())
        refuseSignIn(s, missing);
    db.setConnectOptions(connectOptions(s));
    if (!db.open()) {
        const QString detail = diagnostics(db.lastError());
        qWarning().noquote() << "Cannot connect to" << s.host << ":" << detail;
        refuseSignIn(s, explainConnectFailure(plainServerMessage(detail)), detail);
    }
    QSqlQuery set(db);
    set.exec(QStringLiteral("SET statement_timeout = %1").arg(timeoutSeconds * 1000));
}

[[noreturn]] void throwUnreachable(const ConnectionSettings& s, const QString& detail) {
    throw Error(QStringLiteral("The database server %1 (database %2) cannot be reached. Check that "
                               "it is running, then try again.")
                    .arg(s.host, s.database),
                detail);
}

QAtomicInteger<int> g_renewals;

// Opens a broken connection again with the same log-on.
void reopen(QSqlDatabase& db, const ConnectionSettings& s, int timeoutSeconds) {
    qWarning().noquote() << "The connection to" << s.host << "was broken; connecting again";
    g_renewals.fetchAndAddRelaxed(1);
    try {
        openConnection(db, s, timeoutSeconds);
    } catch (const Error& e) {
        throwUnreachable(s, e.detail());
    }
}

// A parameter as the server reads it in text form; null for SQL NULL.
QByteArray parameterText(const QVariant& v) {
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate).toLatin1();
    case QMetaType::QDateTime:
        return v.toDateTime().toString(Qt::ISODateWithMs).toLatin1();
    case QMetaType::Bool:
        return v.toBool() ? "true" : "false";
    case QMetaType::Double:
    case QMetaType::Float:
        return QByteArray::number(v.toDouble(), 'g', 17);
    default:
        return v.toString().toUtf8();
    }
}

} // namespace

QString plainServerMessage(const QString& diagnostics) {
    // "ERROR:  text" first, then CONTEXT, LINE, DETAIL... lines and the
    // driver's "(SQLSTATE)"; people read the first line's text.
    static const QRegularExpression severity(QStringLiteral("^(ERROR|FATAL|PANIC|WARNING):\\s*"));
    static const QRegularExpression sqlState(QStringLiteral("\\s*\\([0-9A-Z]{5}\\)\\s*$"));
    static const QRegularExpression technical(QStringLiteral(
        "^(CONTEXT|LINE \\d+|DETAIL|HINT|QUERY|STATEMENT|LOCATION):|^\\^|^\\([0-9A-Z]{5}\\)$"));
    for (QString line : diagnostics.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || technical.match(line).hasMatch())
            continue;
        line.remove(severity);
        line.remove(sqlState);
        line.remove(QStringLiteral("QPSQL: "));
        if (!line.trimmed().isEmpty())
            return line.trimmed();
    }
    return QStringLiteral("The database refused the request without saying why.");
}

SqlConnection::SqlConnection(ConnectionSettings settings, QObject* parent)
    : QObject(parent)
    , settings_(std::move(settings))
    , connectionName_(nextConnectionName()) {
    thread_.setObjectName(connectionName_);
    worker_ = new DatabaseWorker;
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
}

SqlConnection::~SqlConnection() {
    const QString name = connectionName_;
    runOnDatabaseThread([name] {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.isValid())
                db.close();
        }
        QSqlDatabase::removeDatabase(name);
    });
    thread_.quit();
    thread_.wait();
}

// Posts the job to the database thread and waits for it.  On the interface
// thread the wait lets the event loop repaint and run timers but holds back
// the user's input; elsewhere (another thread, or after the application
// object is gone, as in static destruction) it simply blocks.
void SqlConnection::runOnDatabaseThread(const std::function<void()>& job) {
    std::exception_ptr failure;
    const auto guarded = [&] {
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || !thread_.isRunning()) {
        if (thread_.isRunning())
            QMetaObject::invokeMethod(worker_, guarded, Qt::BlockingQueuedConnection);
        else
            guarded();
    } else {
        QEventLoop loop;
        QAtomicInteger<bool> done(false);
        QMetaObject::invokeMethod(
            worker_,
            [&] {
                guarded();
                done.storeRelease(true);
                QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
        if (!done.loadAcquire())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (failure)
        std::rethrow_exception(failure);
}

int SqlConnection::renewals() {
    return g_renewals.loadRelaxed();
}

void SqlConnection::open() {
    const ConnectionSettings s = settings_;
    const QString name = connectionName_;
    const int timeout = commandTimeout_;
    runOnDatabaseThread([s, name, timeout] {
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                       : QSqlDatabase::addDatabase("QPSQL", name);
        if (!db.isValid())
            throw Error(QStringLiteral("The PostgreSQL driver of Qt is not installed "
                                       "(Debian package libqt6sql6-psql)."));
        openConnection(db, s, timeout);
    });
    open_ = true;
}

void SqlConnection::setCommandTimeout(int seconds) {
    commandTimeout_ = qMax(0, seconds);
    if (open_)
        query(QStringLiteral("SELECT pg_catalog.set_config('statement_timeout', ?, false)"),
              {QString::number(commandTimeout_ * 1000)});
}

RecordSet SqlConnection::query(const QString& sql, const QVariantList& boundValues) {
    if (!open_)
        throw Error(QStringLiteral("There is no open database connection."));
    RecordSet result;
    const QString name = connectionName_;
    const ConnectionSettings settings = settings_;
    const int timeout = commandTimeout_;
    runOnDatabaseThread([&, name] {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        // Found broken before sending: the statement never reached a server,
        // so it runs on the new connection.
        if (!alive(db))
            reopen(db, settings, timeout);
        QSqlQuery query(db);
        query.setForwardOnly(true);
        bool ok = false;
        if (boundValues.isEmpty()) {
            ok = query.exec(sql);
        } else {
            ok = query.prepare(sql);
            for (const QVariant& value : boundValues)
                query.addBindValue(value);
            ok = ok && query.exec();
        }
        if (!ok) {
            const QString detail = diagnostics(query.lastError());
            // A failure inside the transaction that holds a report's cursors
            // spoils it: it ends, and those reports say so when they read on.
            if (PGconn* c = pgConnection(db); c && !openCursors_.isEmpty()) {
                query.finish();
                while (PGresult* r = PQgetResult(c))
                    PQclear(r);
                if (PQtransactionStatus(c) == PQTRANS_INERROR) {
                    PQclear(PQexec(c, "ROLLBACK"));
                    forgetCursors();
                }
            }
            qWarning().noquote() << "Statement failed:" << sql << "\n" << detail;
            if (serverGone(db, query.lastError())) {
                // Broken while it ran: whether it took effect is unknown.  The
                // connection is ready for the next statement (on the next
                // server of a list); the caller knows whether this one may
                // run again.
                query.finish();
                reopen(db, settings, timeout);
                throw ConnectionLost(
                    QStringLiteral("The connection to the database server %1 was lost "
                                   "while it worked; the connection is back, but the last "
                                   "action may not have completed. Try it again.")
                        .arg(settings.host),
                    detail);
            }
            throw Error(plainServerMessage(detail), detail);
        }
        QStringList columns;
        const QSqlRecord record = query.record();
        for (int i = 0; i < record.count(); ++i)
            columns << record.fieldName(i);
        QList<QVariantList> rows;
        while (query.next()) {
            QVariantList row;
            row.reserve(columns.size());
            for (int i = 0; i < columns.size(); ++i)
                row << query.value(i);
            rows << std::move(row);
        }
        result = RecordSet(std::move(columns), std::move(rows));
    });
    return result;
}

std::unique_ptr<RowCursor> SqlConnection::openCursor(const QString& sql,
                                                     const QVariantList& boundValues, int firstRows,
                                                     int batchRows, bool firstRowsSoon) {
    if (!open_)
        throw Error(QStringLiteral("There is no open database connection."));
    const QString cursor = QStringLiteral("pelmar_rows_%1").arg(++cursorSerial_);
    const QString name = connectionName_;
    const ConnectionSettings settings = settings_;
    const int timeout = commandTimeout_;
    QStringList columns;
    std::shared_ptr<RowBatch> first;
    runOnDatabaseThread([&] {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (!alive(db)) {
            // Its cursors went with the broken connection.
            forgetCursors();
            reopen(db, settings, timeout);
        }
        PGconn* conn = pgConnection(db);
        if (!conn)
            throw Error(QStringLiteral("The connection cannot read rows in batches."));
        auto run = [&](const QByteArray& statement, int nParams, const char* const* values,
                       int resultFormat = 0) {
            PGresult* r = PQexecParams(conn, statement.constData(), nParams, nullptr, values,
                                       nullptr, nullptr, resultFormat);
            const ExecStatusType status = PQresultStatus(r);
            if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
                return r;
            const QString detail = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
            PQclear(r);
            qWarning().noquote() << "Statement failed:" << sql << "\n" << detail;
            // A failed statement spoils the transaction, and with it every cursor in it.
            PQclear(PQexec(conn, "ROLLBACK"));
            forgetCursors();
            throw Error(plainServerMessage(detail), detail);
        };
        if (openCursors_.isEmpty()) {
            PGresult* begun = PQexec(conn, "BEGIN");
            const bool ok = PQresultStatus(begun) == PGRES_COMMAND_OK;
            PQclear(begun);
            if (!ok) {
                // Found broken only now, as the server's farewell came after
                // the look above: nothing was read, so the rows are read on a
                // new connection.
                if (PQstatus(conn) != CONNECTION_OK) {
                    reopen(db, settings, timeout);
                    conn = pgConnection(db);
                    if (!conn)
                        throw Error(QStringLiteral("The connection cannot read rows in batches."));
                }
                PQclear(run("BEGIN", 0, nullptr));
            }
        }
        std::vector<QByteArray> texts;
        std::vector<const char*> values;
        for (const QVariant& v : boundValues)
            texts.push_back(parameterText(v));
        for (size_t i = 0; i < texts.size(); ++i)
            values.push_back(boundValues[qsizetype(i)].isNull() ? nullptr : texts[i].constData());
        // A cursor is planned for its first tenth unless told it is read whole.
        PQclear(run(firstRowsSoon ? "SET LOCAL cursor_tuple_fraction TO DEFAULT"
                                  : "SET LOCAL cursor_tuple_fraction = 1",
                    0, nullptr));
        PQclear(run(("DECLARE " + cursor + " NO SCROLL CURSOR FOR " + sql).toUtf8(),
                    int(values.size()), values.data()));
        PQclear(run("SET LOCAL cursor_tuple_fraction TO DEFAULT", 0, nullptr));
        openCursors_.insert(cursor);
        if (!textRows_ && cursorReadsBinary(conn, cursor))
            binaryCursors_.insert(cursor);
        PGresult* r =
            run(QStringLiteral("FETCH FORWARD %1 FROM %2").arg(firstRows).arg(cursor).toUtf8(), 0,
                nullptr, binaryCursors_.contains(cursor) ? 1 : 0);
        first = toBatch(r, &columns);
        PQclear(r);
    });
    const bool more = first->rowCount() >= firstRows;
    auto result = std::make_unique<RowCursor>(this, cursor, columns, first, batchRows, true);
    if (!more)
        result->close();
    else
        readAhead(cursor, batchRows);
    return result;
}

// On the database thread.
std::shared_ptr<RowBatch> SqlConnection::fetchNow(const QString& cursor, int rows) {
    if (!openCursors_.contains(cursor))
        throw Error(QStringLiteral(
            "The report stopped reading its rows: another statement on its connection "
            "failed meanwhile. Run the report again."));
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    PGconn* conn = pgConnection(db);
    if (!conn || !alive(db)) {
        forgetCursors();
        throw Error(QStringLiteral("The connection to the database server %1 was lost while "
                                   "the report read its rows. Run it again.")
                        .arg(settings_.host));
    }
    PGresult* r = PQexecParams(
        conn, QStringLiteral("FETCH FORWARD %1 FROM %2").arg(rows).arg(cursor).toUtf8().constData(),
        0, nullptr, nullptr, nullptr, nullptr, binaryCursors_.contains(cursor) ? 1 : 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        const QString detail = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
        PQclear(PQexec(conn, "ROLLBACK"));
        forgetCursors();
        throw Error(plainServerMessage(detail), detail);
    }
    auto batch = toBatch(r, nullptr);
    PQclear(r);
    return batch;
}

void SqlConnection::forgetCursors() {
    openCursors_.clear();
    binaryCursors_.clear();
    prefetched_.clear();
}

std::shared_ptr<const RowBatch> SqlConnection::fetchCursor(const QString& cursor, int rows) {
    std::shared_ptr<RowBatch> batch;
    runOnDatabaseThread([&] {
        const auto ready = prefetched_.find(cursor);
        if (ready == prefetched_.end()) {
            batch = fetchNow(cursor, rows);
            return;
        }
        const Prefetched p = *ready;
        prefetched_.erase(ready);
        if (p.failure)
            std::rethrow_exception(p.failure);
        batch = p.batch;
    });
    if (batch->rowCount() >= rows)
        readAhead(cursor, rows);
    return batch;
}

// While a batch is laid out, the database thread reads the next; any other
// statement queues behind it.
void SqlConnection::readAhead(const QString& cursor, int rows) {
    if (!thread_.isRunning())
        return;
    QMetaObject::invokeMethod(
        worker_,
        [this, cursor, rows] {
            if (!openCursors_.contains(cursor))
                return;
            Prefetched p;
            try {
                p.batch = fetchNow(cursor, rows);
            } catch (...) {
                p.failure = std::current_exception();
            }
            prefetched_.insert(cursor, p);
        },
        Qt::QueuedConnection);
}

// Not waited for: a cursor is closed from destructors, where a local event
// loop could run whatever was queued.  Later statements queue behind it.
void SqlConnection::closeCursor(const QString& cursor) {
    const QString name = connectionName_;
    const auto close = [this, cursor, name] {
        prefetched_.remove(cursor);
        binaryCursors_.remove(cursor);
        if (!openCursors_.remove(cursor))
            return; // gone with its transaction
        QSqlDatabase db = QSqlDatabase::database(name, false);
        PGconn* conn = pgConnection(db);
        if (!conn)
            return;
        PQclear(PQexec(conn, QStringLiteral("CLOSE %1").arg(cursor).toUtf8()));
        if (openCursors_.isEmpty())
            PQclear(PQexec(conn, "COMMIT"));
    };
    if (thread_.isRunning())
        QMetaObject::invokeMethod(worker_, close, Qt::QueuedConnection);
    else
        close();
}

} // namespace pelmar
