#include "reporting/ReportRows.h"

#include "platform/Error.h"
#include "platform/sql/ConnectionSettings.h"
#include "platform/sql/RowCursor.h"
#include "platform/sql/SqlConnection.h"

#include <QCoreApplication>
#include <QHash>

namespace pelmar {

namespace {

ServerDefaults& defaultsSlot() {
    static ServerDefaults d;
    return d;
}

// Kept until the application object goes: a connection's thread cannot be
// wound down after that, so the cache is never left to exit-time destructors.
QHash<QString, std::shared_ptr<SqlConnection>>& connections() {
    static auto* cache = [] {
        qAddPostRoutine([] { closeReportConnections(); });
        return new QHash<QString, std::shared_ptr<SqlConnection>>;
    }();
    return *cache;
}

// One connection per distinct log-on, kept for later runs.
SqlConnection& connectionFor(const engine::LogOnInfo& logOn, const QString& templatePath) {
    const ServerDefaults d = serverDefaults();
    ConnectionSettings settings;
    settings.host = logOn.server;
    settings.port = d.port;
    settings.ports = d.ports;
    settings.database = d.database;
    settings.user = logOn.userId;
    settings.password = logOn.password;
    const QString key =
        QStringLiteral("%1\x1f%2\x1f%3\x1f%4\x1f%5")
            .arg(settings.host)
            .arg(settings.ports.isEmpty() ? QString::number(settings.port) : settings.ports)
            .arg(settings.database, settings.user, settings.password);
    auto& slot = connections()[key];
    if (!slot) {
        auto conn = std::make_shared<SqlConnection>(settings);
        // Like the session's statements, a report's query may take as long as it needs.
        conn->setCommandTimeout(0);
        try {
            conn->open();
        } catch (const Error& e) {
            connections().remove(key);
            throw Error(QStringLiteral(
                            "The report \"%1\" could not log on to the server \"%2\" as \"%3\": %4")
                            .arg(templatePath, logOn.server, logOn.userId, e.description()));
        }
        slot = conn;
    }
    return *slot;
}

// A query's rows through a server-side cursor.
class CursorRows : public engine::RowSource {
public:
    explicit CursorRows(std::unique_ptr<RowCursor> cursor)
        : cursor_(std::move(cursor)) {}
    const QStringList& columns() const override { return cursor_->columns(); }
    std::shared_ptr<const RowBatch> next() override { return cursor_->next(); }

private:
    std::unique_ptr<RowCursor> cursor_;
};

// The first 500 rows come at once (a viewer's page 1), the rest 8192 at a time.
class CursorSources : public engine::RowSources {
public:
    void logOn(const engine::LogOnInfo& logOn, const QString& templatePath) override {
        connectionFor(logOn, templatePath);
    }
    std::unique_ptr<engine::RowSource> open(const engine::RowQuery& query) override {
        SqlConnection& conn = connectionFor(query.logOn, query.templatePath);
        return std::make_unique<CursorRows>(
            conn.openCursor(query.sql, query.boundValues, 500, 8192, query.firstRowsSoon));
    }
};

std::shared_ptr<engine::RowSources>& replacedSources() {
    static std::shared_ptr<engine::RowSources> sources;
    return sources;
}

} // namespace

void setServerDefaults(const ServerDefaults& defaults) {
    defaultsSlot() = defaults;
}

ServerDefaults serverDefaults() {
    return defaultsSlot();
}

std::shared_ptr<engine::RowSources> reportRowSources() {
    static const auto cursors = std::make_shared<CursorSources>();
    return replacedSources() ? replacedSources() : cursors;
}

void setReportRowSources(std::shared_ptr<engine::RowSources> sources) {
    replacedSources() = std::move(sources);
}

void closeReportConnections() {
    connections().clear();
}

} // namespace pelmar
