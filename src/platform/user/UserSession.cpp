/*
 * Signs a user in to the PostgreSQL server and keeps the resulting session. showMain asks for the
 * server, database and user through SignInDialog, turns the typed server into ConnectionSettings
 * with parseServer, and calls signIn until it succeeds or the dialog is cancelled. signIn opens
 * the connection, refuses a user without the module's role and checks the schema level. It then
 * reads the freshness warning, the employee name and how the connection was reached, and only
 * after that keeps the settings and connection that the accessors and sqlConnection hand out. The
 * remembered server, database and user live in QSettings; the password is not written there.
 */
#include "platform/user/UserSession.h"

#include "platform/Error.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/StatementLayer.h"
#include "platform/user/DataFreshness.h"
#include "platform/user/SchemaLevel.h"
#include "platform/user/SignInDialog.h"
#include "platform/user/SignInFailure.h"

#include <QApplication>
#include <QDateTime>
#include <QHash>
#include <QMessageBox>
#include <QSettings>
#include <QStringList>

namespace pelmar {
namespace {

// The database role that grants each module of the product.
QString moduleRole(const QString& deptCode) {
    // Codes are matched upper-cased, so "rp" finds the same role as "RP"; an unknown code yields
    // an empty role, which signIn refuses.
    static const QHash<QString, QString> roles = {
        {QStringLiteral("RP"), QStringLiteral("pelmar_reports")},
    };
    return roles.value(deptCode.toUpper());
}

// The same scope both prefills the dialog and remembers a successful sign-in.
QSettings rememberedSignIn() {
    return QSettings(QStringLiteral("Pelmar"), QStringLiteral("Reports"));
}

} // namespace

UserSession::UserSession(QObject* parent)
    : QObject(parent) {}

UserSession::~UserSession() = default;

void UserSession::setDefaults(const QString& server, const QString& database) {
    defaultServer_ = server;
    defaultDatabase_ = database;
}

void UserSession::parseServer(const QString& server, QString* host, int* port, QString* ports) {
    // libpq's multi-host form: "rep1,rep2:5433", each host with its own port.
    QStringList hosts, portList;
    // Example: "rep1, rep2:5433" gives hosts "rep1,rep2" and ports "5432,5433", so *port is -1 and
    // *ports is "5432,5433"; "db:5433" gives host "db", port 5433 and an empty *ports.
    for (const QString& item : server.split(QLatin1Char(','))) {
        const QString text = item.trimmed();
        const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        // colon > 0 keeps a text that starts with ':' whole; a suffix that is not a positive
        // number stays part of the host, and that host gets 5432.
        const int number = colon > 0 ? text.mid(colon + 1).toInt(&ok) : 0;
        const bool hasPort = ok && number > 0;
        hosts << (hasPort ? text.left(colon) : text);
        portList << QString::number(hasPort ? number : 5432);
    }
    *host = hosts.join(QLatin1Char(','));
    QStringList distinct = portList;
    distinct.removeDuplicates();
    // A single port is reported only when every host ends up with the same one, the 5432 defaults
    // included.
    const bool onePort = distinct.size() == 1;
    *port = onePort ? portList.first().toInt() : -1;
    if (ports)
        *ports = onePort ? QString() : portList.join(QLatin1Char(','));
}

SqlConnection& UserSession::sqlConnection() const {
    if (!connection_)
        throw Error(QStringLiteral("Not signed in: there is no database connection."));
    return *connection_;
}

void UserSession::signIn(const ConnectionSettings& settings) {
    // The new connection stays local until every check passes, so a refused sign-in discards it
    // and leaves settings_ and connection_ from any earlier sign-in in place.
    auto connection = std::make_unique<SqlConnection>(settings);
    try {
        connection->open();
    } catch (const Error& failure) {
        // signInFailure replaces the driver's error with one the clerk can act on.
        throw signInFailure(settings, failure);
    }

    const QString role = moduleRole(passwordDeptCode_);
    const RecordSet granted = connection->query(
        QStringLiteral(
            "SELECT role_exists AND pg_catalog.pg_has_role(session_user, ?, 'MEMBER') AS granted "
            "FROM (SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = ?) "
            "AS role_exists) r"),
        {role, role});
    // The query's granted column is true only when the role exists and the session user is a
    // member of it.
    if (role.isEmpty() || !granted.field(QStringLiteral("granted")).toBool()) {
        throw Error(QStringLiteral("The user %1 has not been granted the Reports module on %2.\n"
                                   "Ask the system administrator to grant it.")
                        .arg(settings.user, settings.host));
    }
    // The schema level is checked before anything is read through the reports schema below.
    requireSchemaLevel(*connection, settings.database);
    freshnessWarning_ =
        DataFreshness::read(*connection).signInWarning(QDateTime::currentDateTime());
    employeeName_ = connection->query(QStringLiteral("SELECT reports.employee_name() AS name"))
                        .field(QStringLiteral("name"))
                        .toString();

    // What the connection really is, however libpq chose the host (a name,
    // PGHOSTADDR, a service file): a socket has no client address.
    const RecordSet link = connection->query(
        QStringLiteral("SELECT coalesce((SELECT ssl FROM pg_catalog.pg_stat_ssl "
                       "WHERE pid = pg_catalog.pg_backend_pid()), false) AS ssl, "
                       "pg_catalog.inet_client_addr() IS NOT NULL AS network, "
                       "coalesce(pg_catalog.host(pg_catalog.inet_server_addr()), '') AS address"));
    encrypted_ = link.field(QStringLiteral("ssl")).toBool();
    overNetwork_ = link.field(QStringLiteral("network")).toBool();
    // With an empty host, libpq picked the server itself, so the address the server reports is
    // kept; over a socket that address is the empty string from coalesce.
    reachedServer_ =
        settings.host.isEmpty() ? link.field(QStringLiteral("address")).toString() : settings.host;

    settings_ = settings;
    connection_ = std::move(connection);
    ConnectionStatementRunner(*connection_)
        .logRun(QStringLiteral("sign-in"), {}, {}, settings.database, {}, employeeName_);
}

QString UserSession::serverCaption() const {
    if (!unencryptedOverNetwork())
        return reachedServer_;
    return reachedServer_ + QStringLiteral(" (not encrypted)");
}

void UserSession::showMain() {
    lastError_.clear();
    QSettings remembered = rememberedSignIn();
    SignInDialog dialog;
    dialog.setServer(remembered.value("server", defaultServer_).toString());
    dialog.setDatabase(remembered.value("database", defaultDatabase_).toString());
    dialog.setUser(remembered.value("user").toString());

    for (;;) {
        // A cancel returns without a new session; lastError_ keeps the text of the last failure,
        // if there was one.
        if (dialog.exec() != QDialog::Accepted)
            return;
        ConnectionSettings settings;
        parseServer(dialog.server(), &settings.host, &settings.port, &settings.ports);
        settings.database = dialog.database().trimmed();
        settings.user = dialog.user().trimmed();
        settings.password = dialog.password();
        // The wait cursor is restored on both paths, before the dialog reopens or any warning is
        // shown.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            signIn(settings);
            QApplication::restoreOverrideCursor();
        } catch (const Error& error) {
            QApplication::restoreOverrideCursor();
            lastError_ = error.description();
            dialog.showError(lastError_);
            // The same dialog reopens with the typed values and the error shown.
            continue;
        }
        if (!freshnessWarning_.isEmpty())
            QMessageBox::warning(nullptr, QStringLiteral("Reporting server"), freshnessWarning_);
        // Saved only after a success: the server as typed rather than as parsed, and never the
        // password.
        remembered.setValue("server", dialog.server().trimmed());
        remembered.setValue("database", settings.database);
        remembered.setValue("user", settings.user);
        return;
    }
}

} // namespace pelmar
