#include "platform/sql/SqlConnection.h"

#include "platform/Error.h"
#include "platform/sql/ConnectionOptions.h"

#include <QAtomicInteger>
#include <QCoreApplication>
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

namespace pelmar {

// Lives on the database thread; jobs are posted to it as queued calls.
class DatabaseWorker : public QObject {
public:
    using QObject::QObject;
};

namespace {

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

void openConnection(QSqlDatabase& db, const ConnectionSettings& s, int timeoutSeconds) {
    db.close();
    db.setHostName(s.host);
    db.setPort(s.port);
    db.setDatabaseName(s.database);
    db.setUserName(s.user);
    db.setPassword(s.password);
    db.setConnectOptions(connectOptions(s));
    if (!db.open()) {
        const QString detail = diagnostics(db.lastError());
        qWarning().noquote() << "Cannot connect to" << s.host << ":" << detail;
        throw Error(
            QStringLiteral("Cannot sign in to the server %1 (database %2) as %3:\n%4")
                .arg(s.host, s.database, s.user, explainConnectFailure(plainServerMessage(detail))),
            detail);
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

// Opens a broken connection again with the same log-on.
void reopen(QSqlDatabase& db, const ConnectionSettings& s, int timeoutSeconds) {
    qWarning().noquote() << "The connection to" << s.host << "was broken; connecting again";
    try {
        openConnection(db, s, timeoutSeconds);
    } catch (const Error& e) {
        throwUnreachable(s, e.detail());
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
        query(QStringLiteral("SELECT set_config('statement_timeout', ?, false)"),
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
            qWarning().noquote() << "Statement failed:" << sql << "\n" << detail;
            if (!alive(db)) {
                // Broken while it ran: whether it took effect is unknown, so
                // it is not repeated; the connection is ready for the next.
                query.finish();
                reopen(db, settings, timeout);
                throw Error(QStringLiteral("The connection to the database server %1 was lost "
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

} // namespace pelmar
