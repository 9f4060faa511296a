#pragma once

#include "platform/Error.h"
#include "platform/sql/ConnectionSettings.h"
#include "platform/sql/RecordSet.h"
#include "platform/sql/RowBatch.h"
#include "platform/sql/RowCursor.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QThread>
#include <QVariantList>
#include <exception>
#include <functional>
#include <memory>

namespace pelmar {

class DatabaseWorker;

// The connection broke while a statement ran.  It has been opened again (on
// the next server of a list when the first is gone); whether the statement
// took effect is unknown.
class ConnectionLost : public Error {
public:
    using Error::Error;
};

// The message of a server's diagnostics that is written for people: the
// first line without its severity, SQLSTATE, context and statement lines.
QString plainServerMessage(const QString& diagnostics);

// One PostgreSQL connection, owned by a database thread of its own.  A Qt SQL
// connection belongs to the thread that opened it; keeping it on a worker
// lets the interface repaint (and the progress window animate) while a
// statement runs, and the caller still reads as a straight sequence.
class SqlConnection : public QObject {
    Q_OBJECT

public:
    explicit SqlConnection(ConnectionSettings settings, QObject* parent = nullptr);
    ~SqlConnection() override;

    // Throws pelmar::Error naming the server when the log-on is refused or
    // the server cannot be reached.
    void open();
    bool isOpen() const { return open_; }

    // How often any connection of the program was opened again after it
    // broke.  A run that sees this change may have moved to another server
    // of the list, whose module tables hold nothing of what it computed.
    static int renewals();

    const ConnectionSettings& settings() const { return settings_; }
    QString connectionString() const { return settings_.connectionString(); }

    // Seconds a statement may run; 0 means no limit.
    int commandTimeout() const { return commandTimeout_; }
    void setCommandTimeout(int seconds);

    // Runs one statement with bound values ('?' placeholders) and returns
    // every row.  Throws pelmar::Error with the server's message.
    RecordSet query(const QString& sql, const QVariantList& boundValues = {});

    // Runs a query through a server-side cursor, reads its first firstRows
    // rows and leaves the rest to be read batchRows at a time.  With
    // firstRowsSoon the server plans for the first rows (a viewer's page 1),
    // else for all of them.  Throws pelmar::Error with the server's message.
    std::unique_ptr<RowCursor> openCursor(const QString& sql, const QVariantList& boundValues = {},
                                          int firstRows = 500, int batchRows = 8192,
                                          bool firstRowsSoon = false);
    // Cursors read their rows in binary where every column's type allows;
    // off, they read text (to compare the two readings).
    void setBinaryRows(bool on) { textRows_ = !on; }
    // Used by RowCursor.
    std::shared_ptr<const RowBatch> fetchCursor(const QString& name, int rows);
    void closeCursor(const QString& name);

private:
    void runOnDatabaseThread(const std::function<void()>& job);

    ConnectionSettings settings_;
    QString connectionName_;
    QThread thread_;
    DatabaseWorker* worker_ = nullptr;
    int commandTimeout_ = 30;
    bool open_ = false;
    // Cursors open in the transaction this connection holds for them, and
    // the batch read ahead for a cursor (all touched on the database thread).
    QSet<QString> openCursors_;
    QSet<QString> binaryCursors_; // of those, the ones read in binary
    bool textRows_ = false;
    struct Prefetched {
        std::shared_ptr<RowBatch> batch;
        std::exception_ptr failure;
    };
    QHash<QString, Prefetched> prefetched_;
    std::shared_ptr<RowBatch> fetchNow(const QString& cursor, int rows);
    void forgetCursors();
    void readAhead(const QString& cursor, int rows);
    int cursorSerial_ = 0;
};

} // namespace pelmar
