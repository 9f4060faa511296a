/*
 * Drives sign-in end to end against a live test database, through the sign-in dialog, the session
 * object and the startup entry point. Dialogs are answered by callbacks registered with
 * whenModalAppears before the call that shows them. Each callback gets the dialog widget and fills
 * or cancels it by the object names of its child widgets. Checks on server state use adminQuery,
 * which goes through its own admin connection, so it can change or read the schema and the run log
 * outside the session under test. The refusal and schema-level tests are data-driven: each row of
 * a _data slot runs the matching slot once.
 */
#include "SkipOrFail.h"
#include "TestDatabase.h"
#include "UiDriver.h"
#include "platform/Error.h"
#include "platform/SessionContext.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/StatementLayer.h"
#include "platform/user/SchemaLevel.h"
#include "platform/user/SignInDialog.h"
#include "platform/user/UserSession.h"
#include "shell/MdiReportForm.h"
#include "startup/Main.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

using namespace pelmar;
using namespace pelmar::test;

namespace {

// Joins host and port with a colon, the form the dialog's server box is filled with and the form
// the remembered settings are expected to hold; host "localhost" and port 5432 give
// "localhost:5432".
QString serverText(const TestDatabase& db) {
    return QStringLiteral("%1:%2").arg(db.host).arg(db.port);
}

// Brace initialisation follows ConnectionSettings' member order, so the values must stay in the
// order host, port, database, user, password.
ConnectionSettings settingsOf(const TestDatabase& db) {
    return {db.host, db.port, db.database, db.user, db.password};
}

// Fills the sign-in dialog and presses Sign In.
void fillAndSubmit(QWidget* dialog, const TestDatabase& db, const QString& password) {
    // The object names must match the dialog's own widgets, and accept() closes the dialog as if
    // Sign In were pressed, which is what the sign-in code reacts to.
    dialog->findChild<QLineEdit*>("txtServer")->setText(serverText(db));
    dialog->findChild<QLineEdit*>("txtDatabase")->setText(db.database);
    dialog->findChild<QLineEdit*>("txtUser")->setText(db.user);
    dialog->findChild<QLineEdit*>("txtPassword")->setText(password);
    qobject_cast<QDialog*>(dialog)->accept();
}

// Each call opens a fresh connection with the admin settings, so schema changes and log checks
// never pass through the session being tested.
RecordSet adminQuery(const QString& sql, const QVariantList& values = {}) {
    SqlConnection admin(settingsOf(TestDatabase::admin()));
    admin.open();
    return admin.query(sql, values);
}

} // namespace

// QTest runs initTestCase first and then each private slot in declared order, each _data slot
// feeding the slot of the same stem.
class SignInTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void wrongPasswordStaysInTheDialogThenSignsIn();
    void refusals_data();
    void refusals();
    void schemaOfAnotherVersionIsRefused_data();
    void schemaOfAnotherVersionIsRefused();
    void cancelAbandonsWithoutError();
    void startUpSignsInLogsAndReadsTheHospital();
    void valuesWithApostrophesArriveIntact();
    void commandTimeoutLimitsStatements();
};

// Test mode moves QStandardPaths to test-only locations, and clearing the remembered settings
// makes every test start with nothing remembered.
void SignInTest::initTestCase() {
    requireTestDatabase();
    QStandardPaths::setTestModeEnabled(true);
    QSettings("Pelmar", "Reports").clear();
}

void SignInTest::wrongPasswordStaysInTheDialogThenSignsIn() {
    const TestDatabase db = TestDatabase::member();
    UserSession user;
    user.setPasswordDeptCode(kReportsModuleCode);
    QString errorShown;
    // The inner callback is registered only inside the first one, so it answers the dialog shown
    // again after the failed try rather than the first one.
    whenModalAppears([&](QWidget* dialog) {
        fillAndSubmit(dialog, db, "not the password");
        // The dialog is back with the reason; the second try succeeds.
        whenModalAppears([&](QWidget* again) {
            errorShown = again->findChild<QLabel*>("lblError")->text();
            // A refused try must come back with the password box emptied.
            QVERIFY(again->findChild<QLineEdit*>("txtPassword")->text().isEmpty());
            fillAndSubmit(again, db, db.password);
        });
    });
    // showMain returns only after the nested callbacks have run, so the checks below see their
    // results.
    user.showMain();

    // What the clerk can act on, not the driver's words.
    QVERIFY2(errorShown.contains("The user name or the password is not right"),
             qPrintable(errorShown));
    // The message must hold the clerk's wording and none of the raw server words.
    QVERIFY2(!errorShown.contains("FATAL") && !errorShown.contains("authentication failed"),
             qPrintable(errorShown));
    QVERIFY(user.connected());
    QCOMPARE(user.employeeName(), QString("Tess Ter"));
    QCOMPARE(user.serverName(), db.host);
    QCOMPARE(user.userId(), db.user);
    // The session keeps the password in memory for later use, even though it is not written to the
    // settings file.
    QCOMPARE(user.serverPassword(), db.password);

    // The next sign-in offers server, database and user, never the password.
    QSettings remembered("Pelmar", "Reports");
    QCOMPARE(remembered.value("server").toString(), serverText(db));
    QCOMPARE(remembered.value("user").toString(), db.user);
    // sync flushes the settings to disk, so the raw file bytes read next reflect what was stored.
    remembered.sync();
    QFile file(remembered.fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains(db.password.toUtf8()));
    // A freshly built dialog must start with an empty password box, even with server and user
    // remembered.
    SignInDialog next;
    QVERIFY(next.password().isEmpty());
}

// Each row gives the connection to try, the words the user must see, and the server words that may
// reach only the log; an empty "logged" skips the log checks.
void SignInTest::refusals_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("says");
    QTest::addColumn<QString>("logged"); // the driver's words, in the log only
    const TestDatabase outsider = TestDatabase::outsider();
    const TestDatabase member = TestDatabase::member();
    QTest::newRow("no module grant") << outsider.host << outsider.user << outsider.password
                                     << "has not been granted the Reports module"
                                     << "";
    // A socket path that does not exist stands in for a server that cannot be reached.
    QTest::newRow("unreachable server") << "/nonexistent/socket" << member.user << member.password
                                        << "The server /nonexistent/socket cannot be reached"
                                        << "No such file or directory";
    QTest::newRow("unknown user") << member.host << "nobody"
                                  << "x"
                                  << "The user name or the password is not right"
                                  << "password authentication failed";
    QTest::newRow("wrong password") << member.host << member.user << "not the password"
                                    << "The user name or the password is not right"
                                    << "password authentication failed";
}

// The handler must be a captureless lambda to convert to QtMessageHandler, so it appends to a
// static list, cleared at the start of every row.
void SignInTest::refusals() {
    QFETCH(QString, host);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, says);
    QFETCH(QString, logged);
    ConnectionSettings settings = settingsOf(TestDatabase::member());
    settings.host = host;
    settings.user = user;
    settings.password = password;
    UserSession session;
    session.setPasswordDeptCode(kReportsModuleCode);
    static QStringList log;
    log.clear();
    const QtMessageHandler outer = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { log << text; });
    try {
        session.signIn(settings);
        // The previous handler is restored on both paths before any QFAIL or QVERIFY, because
        // those return from the slot and would leave the capturing handler installed.
        qInstallMessageHandler(outer);
        QFAIL("the sign-in was accepted");
    } catch (const Error& error) {
        qInstallMessageHandler(outer);
        QVERIFY2(error.description().contains(says), qPrintable(error.description()));
        QVERIFY2(!error.description().contains("FATAL"), qPrintable(error.description()));
        // Where the server's own words are given, they must show up in the log but not in the
        // message.
        if (!logged.isEmpty()) {
            QVERIFY2(!error.description().contains(logged), qPrintable(error.description()));
            QVERIFY2(log.join('\n').contains(logged), qPrintable(log.join('\n')));
        }
    }
    // A refused sign-in must leave the session disconnected.
    QVERIFY(!session.connected());
}

// Each row gives a statement that changes the schema level, the statement that undoes it, and the
// words of the expected refusal; with kSchemaLevel N, "older" makes the function return N-1 and
// "newer" N+1, and both undos restore N.
void SignInTest::schemaOfAnotherVersionIsRefused_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("undo");
    QTest::addColumn<QString>("says");
    const QString level = QStringLiteral(
        "CREATE OR REPLACE FUNCTION reports.schema_level() RETURNS integer LANGUAGE sql IMMUTABLE "
        "SET search_path = pg_catalog, pg_temp AS $$ SELECT %1 $$");
    // A database set up before its level was kept has none.
    QTest::newRow("older, no level")
        << "ALTER FUNCTION reports.schema_level() RENAME TO schema_level_hidden"
        << "ALTER FUNCTION reports.schema_level_hidden() RENAME TO schema_level"
        << "set up for an older version of Pelmar Reports (schema 1; this program needs";
    QTest::newRow("older") << level.arg(kSchemaLevel - 1) << level.arg(kSchemaLevel)
                           << "set up for an older version";
    QTest::newRow("newer") << level.arg(kSchemaLevel + 1) << level.arg(kSchemaLevel)
                           << "set up for a newer version of Pelmar Reports";
}

void SignInTest::schemaOfAnotherVersionIsRefused() {
    QFETCH(QString, change);
    QFETCH(QString, undo);
    QFETCH(QString, says);
    // The change runs before sign-in, and the undo runs before any QVERIFY, so a failing check
    // cannot leave the shared database at the wrong level.
    adminQuery(change);
    QString refused;
    {
        UserSession session;
        session.setPasswordDeptCode(kReportsModuleCode);
        try {
            session.signIn(settingsOf(TestDatabase::member()));
        } catch (const Error& error) {
            refused = error.description();
        }
        // Either the sign-in was refused and not connected, or no error was thrown, in which case
        // the check on the message below fails.
        QVERIFY(!session.connected() || refused.isEmpty());
    }
    adminQuery(undo);
    QVERIFY2(refused.contains(says), qPrintable(refused));
    // The message names the database and spans exactly two lines.
    QVERIFY2(refused.contains(TestDatabase::member().database) && refused.count('\n') == 1,
             qPrintable(refused));

    // Set up as this program expects, the same member signs in.
    UserSession session;
    session.setPasswordDeptCode(kReportsModuleCode);
    session.signIn(settingsOf(TestDatabase::member()));
    QVERIFY(session.connected());
}

// reject() cancels the dialog; a cancel must end sign-in without recording an error.
void SignInTest::cancelAbandonsWithoutError() {
    UserSession user;
    whenModalAppears([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
    user.showMain();
    QVERIFY(!user.connected());
    QVERIFY(user.lastError().isEmpty());
}

void SignInTest::startUpSignsInLogsAndReadsTheHospital() {
    const TestDatabase db = TestDatabase::member();
    // The start time is taken from the server clock, so comparing it with logged_at uses one clock
    // only.
    const QDateTime before = adminQuery("SELECT now() AS t").field("t").toDateTime();
    whenModalAppears([&](QWidget* dialog) { fillAndSubmit(dialog, db, db.password); });
    StartupHooks hooks;
    QStringList messages;
    hooks.showMessage = [&](const QString& text) { messages << text; };
    std::unique_ptr<Startup> startup = Main(hooks);

    // Main returns null when startup fails, and the shown messages then explain why.
    QVERIFY2(startup, qPrintable(messages.join('\n')));
    QCOMPARE(startup->mainWindow->windowTitle(), QString("Pelmar - Reports"));
    QCOMPARE(session().CompanyName, QString("St. Brigid's Test Hospital"));
    QCOMPARE(session().CompanyAddress, QString("12 Harbour Road, Port Elin"));
    QVERIFY(session().ServerDate.isValid());
    // A statement_timeout of "0" means the server applies no time limit to the session's
    // statements.
    QCOMPARE(session()
                 .CurrentUser->sqlConnection()
                 .query("SHOW statement_timeout")
                 .field("statement_timeout")
                 .toString(),
             QString("0"));

    // Rows are ordered by id, so the field checks expect the sign-in entry first, with the
    // hospital statement logged later.
    const RecordSet log =
        adminQuery("SELECT action, statement, login_name, logged_at FROM reports.run_log "
                   "WHERE login_name = ? AND logged_at >= ? ORDER BY id",
                   {db.user, before});
    QVERIFY(log.rowCount() >= 2);
    QCOMPARE(log.field("action").toString(), QString("sign-in"));
    QVERIFY(log.field("logged_at").toDateTime() >= before);
    const QList<QVariantList>& rows = log.rows();
    // row[0] and row[1] are action and statement, in the order of the select list; the statement
    // is logged as the program wrote it.
    QVERIFY(std::any_of(rows.begin(), rows.end(), [](const QVariantList& row) {
        return row[0] == "statement" &&
               row[1] == "Select *, GetDate() as CurDate From Patient_data..tbHospitalInfo";
    }));
}

void SignInTest::valuesWithApostrophesArriveIntact() {
    UserSession user;
    user.setPasswordDeptCode(kReportsModuleCode);
    user.signIn(settingsOf(TestDatabase::member()));
    ConnectionStatementRunner runner(user.sqlConnection());

    // Passed as a bound value, the quotes and the trailing statement text are data and must come
    // back unchanged.
    const QString value = "O'BRIEN'; DROP TABLE reports.run_log; --";
    QCOMPARE(user.sqlConnection().query("SELECT ?::text AS v", {value}).field("v").toString(),
             value);

    // The audit row keeps the statement text as built, quotes and all.
    const QString statement = "Reports..sp_Rep_SearchCompany 'O''BRIEN'";
    // The parameters are stored as a text array, so a value with a quote is escaped and quoted,
    // one with a comma is quoted, and O'B stays bare, as the expected literal shows.
    runner.logRun("statement", statement, "\\x.rpt", "REPORTS", {"a\"b", "c,d", "O'B"}, {});
    const RecordSet row = adminQuery(
        "SELECT statement, parameters::text AS p FROM reports.run_log ORDER BY id DESC LIMIT 1");
    QCOMPARE(row.field("statement").toString(), statement);
    QCOMPARE(row.field("p").toString(), QString("{\"a\\\"b\",\"c,d\",O'B}"));

    // A refused text is neither run nor logged.
    const qlonglong lastId =
        adminQuery("SELECT max(id) AS id FROM reports.run_log").field("id").toLongLong();
    // A text carrying a second statement after a semicolon must throw before it runs and must not
    // add a log row, so the largest id stays the same.
    QVERIFY_THROWS_EXCEPTION(Error, runner.run("Reports..sp_Rep_SearchCompany 'A'; SELECT 1"));
    QCOMPARE(adminQuery("SELECT max(id) AS id FROM reports.run_log").field("id").toLongLong(),
             lastId);
}

void SignInTest::commandTimeoutLimitsStatements() {
    SqlConnection connection(settingsOf(TestDatabase::member()));
    connection.open();
    // A limit of 1 is shorter than the three-second sleep, so the server must cancel the
    // statement.
    connection.setCommandTimeout(1);
    try {
        connection.query("SELECT pg_sleep(3)");
        QFAIL("the statement outlived its timeout");
    } catch (const Error& error) {
        QVERIFY2(error.description().contains("statement timeout"),
                 qPrintable(error.description()));
    }
    // The connection stays usable after a failed statement.
    connection.setCommandTimeout(0);
    QCOMPARE(connection.query("SHOW statement_timeout").field("statement_timeout").toString(),
             QString("0"));
}

// QTEST_MAIN creates the application object and runs the test slots; the moc include below is
// needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(SignInTest)
#include "tst_signin.moc"
