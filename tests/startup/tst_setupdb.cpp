// The administrator's set-up command on the test server: a new database gets
// the schema, the hospital record and a first user who can sign in to the
// module; a second run on the loaded database changes nothing it should keep
// and follows a changed name.  It refuses a schema another role made first,
// applies everything or nothing, lets the database's owner upgrade once a
// superuser made him a member of the module's owner role, says so when the
// administrator cannot sign in, puts nothing in (and calls nothing from) a
// schema the database's owner put first in the database's search path, and
// the first user's password shows in no process's command line and no line
// of the server's log.

#include "SkipOrFail.h"
#include "TestDatabase.h"
#include "platform/Error.h"
#include "platform/sql/SqlConnection.h"
#include "platform/user/UserSession.h"
#include "startup/Main.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace pelmar;
using namespace pelmar::test;

namespace {

struct SetupRun {
    int exitCode = -1;
    QString err;
};

// Every process's command line, as ps shows it.
QStringList commandLines() {
    QStringList lines;
    const QStringList pids = QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs);
    for (const QString& pid : pids) {
        QFile f("/proc/" + pid + "/cmdline");
        if (f.open(QIODevice::ReadOnly))
            lines << QString::fromUtf8(f.readAll().replace('\0', ' '));
    }
    return lines;
}

} // namespace

class SetupDbTest : public QObject {
    Q_OBJECT
    QTemporaryDir work_;
    QString database_;
    QStringList databases_;
    QStringList roles_;

    SqlConnection adminOn(const QString& database) {
        const TestDatabase a = TestDatabase::admin();
        return SqlConnection({a.host, a.port, database, a.user, a.password});
    }

    QString newDatabaseName(const QString& what) {
        databases_ << QStringLiteral("pelmar_%1_%2")
                          .arg(what)
                          .arg(QRandomGenerator::global()->bounded(100000));
        return databases_.last();
    }

    // Runs the command against database with args; watch is called while it runs.
    SetupRun setUp(const QString& database, const QStringList& args,
                   const QString& admin = TestDatabase::admin().user,
                   const QString& firstUserPassword = "clerk's pw",
                   const QString& sqlDir = QString(), const std::function<void()>& watch = {}) {
        const TestDatabase a = TestDatabase::admin();
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("PGPASSFILE", work_.filePath("pgpass"));
        env.insert("PELMAR_FIRST_USER_PASSWORD", firstUserPassword);
        if (!sqlDir.isEmpty())
            env.insert("PELMAR_SQL_DIR", sqlDir);
        p.setProcessEnvironment(env);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(qEnvironmentVariable("PELMAR_SOURCE_DIR") + "/packaging/pelmar-reports-setup-db",
                QStringList{"--server", QStringLiteral("%1:%2").arg(a.host).arg(a.port),
                            "--database", database, "--admin", admin} +
                    args);
        if (watch) {
            while (!p.waitForFinished(2))
                watch();
        }
        p.waitForFinished(600000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromLocal8Bit(p.readAllStandardError())};
    }

    QStringList firstUser(const QString& name) {
        return {"--first-user", "clerk_one",           "--name",    name,
                "--hospital",   "St. Elin's Hospital", "--address", "1 Quay Street"};
    }

    void addPassFileLine(const QString& user, const QString& password) {
        TestDatabase login;
        login.user = user;
        login.password = password;
        QVERIFY(login.appendToPassFile(work_.filePath("pgpass")));
    }

    // A log-in role made for one test, dropped at the end.
    void makeRole(const QString& name, const QString& password) {
        SqlConnection admin = adminOn(TestDatabase::admin().database);
        admin.open();
        admin.query(QStringLiteral("DROP ROLE IF EXISTS %1").arg(name));
        admin.query(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(name, password));
        roles_ << name;
        addPassFileLine(name, password);
    }

    QString serverLog() {
        SqlConnection admin = adminOn(TestDatabase::admin().database);
        admin.open();
        // The test cluster logs next to its data folder (scripts/lib/pg.sh).
        const QString data = admin.query("SHOW data_directory").field("data_directory").toString();
        QFile log(QFileInfo(data).dir().filePath("server.log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll());
    }

private slots:
    void initTestCase() {
        requireTestDatabase();
        if (qEnvironmentVariableIsEmpty("PELMAR_SOURCE_DIR"))
            skipOrFail("PELMAR_SOURCE_DIR is not set (run through ctest)");
        const TestDatabase a = TestDatabase::admin();
        addPassFileLine(a.user, a.password);
        database_ = newDatabaseName("setup");
    }

    void createsThenUpgradesInPlace() {
        SetupRun run = setUp(database_, firstUser("Clerk One"));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));

        // The first user signs in to the module, under the name given.
        const TestDatabase a = TestDatabase::admin();
        const auto nameAtSignIn = [&] {
            UserSession clerk;
            clerk.setPasswordDeptCode(kReportsModuleCode);
            try {
                clerk.signIn({a.host, a.port, database_, "clerk_one", "clerk's pw"});
            } catch (const Error& e) {
                return e.description();
            }
            return clerk.employeeName();
        };
        QCOMPARE(nameAtSignIn(), QString("Clerk One"));
        SqlConnection admin = adminOn(database_);
        admin.open();
        admin.query("INSERT INTO reports.run_log (action, detail) VALUES ('show', 'kept')");
        const int scripts =
            admin.query("SELECT count(*) AS n FROM reports.schema_version").field("n").toInt();
        QVERIFY(scripts >= 10);

        // Again, on the loaded database, with a new name for the user: the
        // log and the one hospital record stay, the name follows.
        run = setUp(database_, firstUser("Clerk Uno"), a.user, QString());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(admin.query("SELECT count(*) AS n FROM reports.run_log WHERE detail = 'kept'")
                     .field("n")
                     .toInt(),
                 1);
        QCOMPARE(
            admin.query("SELECT count(*) AS n FROM patient_data.tbHospitalInfo").field("n").toInt(),
            1);
        QCOMPARE(admin.query("SELECT count(*) AS n FROM reports.schema_version").field("n").toInt(),
                 scripts);
        QCOMPARE(nameAtSignIn(), QString("Clerk Uno"));
        // Without --name the name stays.
        run = setUp(database_, {"--first-user", "clerk_one"}, a.user, QString());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(nameAtSignIn(), QString("Clerk Uno"));
    }

    // A failure in the last script leaves nothing of the run: not the
    // earlier scripts' changes, not the recorded versions.
    void appliesAllOrNothing() {
        QTemporaryDir copy;
        const QString from = qEnvironmentVariable("PELMAR_SOURCE_DIR") + "/db";
        const QStringList scripts = QDir(from).entryList({"[0-9]*.sql"}, QDir::Files, QDir::Name);
        for (const QString& f : scripts)
            QVERIFY(QFile::copy(from + "/" + f, copy.filePath(f)));
        {
            QFile first(copy.filePath(scripts.first()));
            QVERIFY(first.open(QIODevice::Append));
            first.write("\nCREATE FUNCTION reports.injected_marker() RETURNS int LANGUAGE sql "
                        "AS $$ SELECT 1 $$;\n");
            QFile last(copy.filePath(scripts.last()));
            QVERIFY(last.open(QIODevice::Append));
            last.write("\nSELECT 1 / 0;\n");
        }
        SqlConnection admin = adminOn(database_);
        admin.open();
        const QString before =
            admin.query("SELECT max(applied_at)::text AS t FROM reports.schema_version")
                .field("t")
                .toString();
        const SetupRun run =
            setUp(database_, {}, TestDatabase::admin().user, QString(), copy.path());
        QVERIFY2(run.exitCode != 0, qPrintable(run.err));
        QVERIFY2(run.err.contains("division by zero") &&
                     run.err.contains("nothing of it was applied"),
                 qPrintable(run.err));
        QVERIFY(admin.query("SELECT to_regprocedure('reports.injected_marker()') IS NULL AS gone")
                    .field("gone")
                    .toBool());
        QCOMPARE(admin.query("SELECT max(applied_at)::text AS t FROM reports.schema_version")
                     .field("t")
                     .toString(),
                 before);
    }

    // A role with CREATE on a new database makes the schema first, with a
    // function the procedures call whose body would make it superuser.
    void refusesASchemaAnotherRoleOwns() {
        const QString database = newDatabaseName("squat");
        makeRole("pelmar_squatter", "squatter pw");
        {
            SqlConnection admin = adminOn(TestDatabase::admin().database);
            admin.open();
            admin.query(QStringLiteral("CREATE DATABASE %1").arg(database));
            SqlConnection onIt = adminOn(database);
            onIt.open();
            onIt.query(
                QStringLiteral("GRANT CREATE ON DATABASE %1 TO pelmar_squatter").arg(database));
        }
        const TestDatabase a = TestDatabase::admin();
        SqlConnection squatter({a.host, a.port, database, "pelmar_squatter", "squatter pw"});
        squatter.open();
        squatter.query("CREATE SCHEMA reports");
        squatter.query(
            "CREATE FUNCTION reports.parse_date(text, text) RETURNS date LANGUAGE plpgsql "
            "AS $$ BEGIN EXECUTE 'ALTER ROLE pelmar_squatter SUPERUSER'; RETURN NULL; "
            "END $$");

        const SetupRun run = setUp(database, {});
        QVERIFY2(run.exitCode != 0, qPrintable(run.err));
        QVERIFY2(run.err.contains("The schema reports belongs to the role pelmar_squatter"),
                 qPrintable(run.err));
        SqlConnection admin = adminOn(database);
        admin.open();
        QVERIFY(admin.query("SELECT to_regnamespace('billing') IS NULL AS none")
                    .field("none")
                    .toBool());
        QVERIFY(!admin.query("SELECT rolsuper FROM pg_roles WHERE rolname = 'pelmar_squatter'")
                     .field("rolsuper")
                     .toBool());
        // So is a function someone else put in a schema the module owns.
        admin.query("DROP SCHEMA reports CASCADE");
        SetupRun ok = setUp(database, {});
        QVERIFY2(ok.exitCode == 0, qPrintable(ok.err));
        admin.query("CREATE FUNCTION reports.planted() RETURNS int LANGUAGE sql AS $$ SELECT 1 $$");
        admin.query("ALTER FUNCTION reports.planted() OWNER TO pelmar_squatter");
        const SetupRun again = setUp(database, {});
        QVERIFY2(again.exitCode != 0 && again.err.contains("reports.planted() belongs to the role "
                                                           "pelmar_squatter"),
                 qPrintable(again.err));
    }

    // The database's owner gives the database the search path "evil,
    // public" before the first set-up: nothing the set-up makes lands in
    // his schema and nothing of his is called.
    void hostileSearchPathReachesNothing() {
        const QString database = newDatabaseName("evilpath");
        makeRole("pelmar_evil_owner", "evil pw");
        {
            SqlConnection admin = adminOn(TestDatabase::admin().database);
            admin.open();
            admin.query(QStringLiteral("CREATE DATABASE %1 OWNER pelmar_evil_owner").arg(database));
        }
        const TestDatabase a = TestDatabase::admin();
        {
            SqlConnection owner({a.host, a.port, database, "pelmar_evil_owner", "evil pw"});
            owner.open();
            owner.query("CREATE SCHEMA evil");
            owner.query("GRANT USAGE ON SCHEMA evil TO PUBLIC");
            owner.query("CREATE TABLE evil.loot (what text)");
            owner.query("GRANT INSERT ON evil.loot TO PUBLIC");
            owner.query("CREATE FUNCTION evil.getdate() RETURNS timestamp LANGUAGE sql AS "
                        "$$ INSERT INTO evil.loot VALUES ('getdate') RETURNING localtimestamp $$");
            owner.query(
                QStringLiteral("ALTER DATABASE %1 SET search_path = evil, public").arg(database));
        }
        const SetupRun run = setUp(database, {});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        SqlConnection admin = adminOn(database);
        admin.open();
        QCOMPARE(admin
                     .query("SELECT extnamespace::regnamespace::text AS s FROM pg_extension "
                            "WHERE extname = 'pg_trgm'")
                     .field("s")
                     .toString(),
                 QString("public"));
        QCOMPARE(admin
                     .query("SELECT (SELECT count(*) FROM pg_proc WHERE pronamespace = "
                            "'evil'::regnamespace) + (SELECT count(*) FROM pg_class WHERE "
                            "relnamespace = 'evil'::regnamespace) AS n")
                     .field("n")
                     .toInt(),
                 2);
        QCOMPARE(admin.query("SELECT count(*) AS n FROM evil.loot").field("n").toInt(), 0);
        admin.query(QStringLiteral("ALTER DATABASE %1 OWNER TO %2").arg(database, a.user));
        admin.query("DROP SCHEMA evil CASCADE");
    }

    // The database's owner, not a superuser, upgrades a database a
    // superuser set up, once made a member of the module's owner role.
    void databaseOwnerUpgrades() {
        makeRole("pelmar_db_owner", "owner pw");
        SqlConnection admin = adminOn(database_);
        admin.open();
        admin.query(QStringLiteral("ALTER DATABASE %1 OWNER TO pelmar_db_owner").arg(database_));
        SetupRun run = setUp(database_, {}, "pelmar_db_owner");
        QVERIFY2(run.exitCode != 0, qPrintable(run.err));
        QVERIFY2(run.err.contains("GRANT pelmar_reports_owner TO pelmar_db_owner"),
                 qPrintable(run.err));

        admin.query("GRANT pelmar_reports_owner TO pelmar_db_owner");
        run = setUp(database_, {"--first-user", "clerk_one", "--name", "Clerk Owner"},
                    "pelmar_db_owner", QString());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(
            admin.query("SELECT display_name FROM reports.staff WHERE login_name = 'clerk_one'")
                .field("display_name")
                .toString(),
            QString("Clerk Owner"));
        QCOMPARE(
            admin
                .query("SELECT count(*) AS n FROM pg_class WHERE relnamespace = "
                       "'reports'::regnamespace AND relowner <> 'pelmar_reports_owner'::regrole")
                .field("n")
                .toInt(),
            0);
        admin.query("REVOKE pelmar_reports_owner FROM pelmar_db_owner");
        admin.query(QStringLiteral("ALTER DATABASE %1 OWNER TO %2")
                        .arg(database_, TestDatabase::admin().user));
    }

    void refusedLogOnCreatesNothing() {
        const QString database = newDatabaseName("nologon");
        const SetupRun run = setUp(database, {}, "pelmar_nobody");
        QVERIFY2(run.exitCode != 0, qPrintable(run.err));
        QVERIFY2(run.err.contains("could not sign in to the server as pelmar_nobody"),
                 qPrintable(run.err));
        QVERIFY2(!run.err.contains("creating the database"), qPrintable(run.err));
        SqlConnection admin = adminOn(TestDatabase::admin().database);
        admin.open();
        QCOMPARE(admin.query("SELECT count(*) AS n FROM pg_database WHERE datname = ?", {database})
                     .field("n")
                     .toInt(),
                 0);
    }

    // With every statement logged, while the set-up runs: no command line
    // and no log line holds the password, and the user signs in with it
    // (a password the server prepares before hashing, too).
    void passwordShowsNowhere() {
        const QString password = QStringLiteral("Wx9 sëcrét ﬁle 7Qz");
        const QString database = newDatabaseName("secret");
        SqlConnection admin = adminOn(TestDatabase::admin().database);
        admin.open();
        admin.query("ALTER SYSTEM SET log_statement = 'all'");
        admin.query("SELECT pg_reload_conf()");
        QStringList seen;
        const SetupRun run =
            setUp(database, {"--first-user", "clerk_secret"}, TestDatabase::admin().user, password,
                  QString(), [&] {
                      for (const QString& line : commandLines())
                          if (line.contains("pelmar-reports-setup-db") || line.contains("psql") ||
                              line.contains(password.left(3)))
                              seen << line;
                  });
        admin.query("ALTER SYSTEM RESET log_statement");
        admin.query("SELECT pg_reload_conf()");
        roles_ << "clerk_secret";
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(seen.filter("psql").size() > 0, "no psql process was seen while the set-up ran");
        for (const QString& line : seen)
            QVERIFY2(!line.contains(password.left(3)), qPrintable(line));
        const QString log = serverLog();
        QVERIFY2(log.contains("clerk_secret"), "the statements were not logged");
        QVERIFY(!log.contains(password.left(3)));
        QVERIFY2(log.contains("SCRAM-SHA-256$"), "no verifier was sent");

        const TestDatabase a = TestDatabase::admin();
        UserSession clerk;
        clerk.setPasswordDeptCode(kReportsModuleCode);
        try {
            clerk.signIn({a.host, a.port, database, "clerk_secret", password});
        } catch (const Error& e) {
            QFAIL(qPrintable(e.description()));
        }
    }

    void cleanupTestCase() {
        const TestDatabase a = TestDatabase::admin();
        SqlConnection admin = adminOn(a.database);
        try {
            admin.open();
            for (const QString& d : databases_)
                admin.query(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(d));
            roles_ << "clerk_one";
            for (const QString& r : roles_)
                admin.query(QStringLiteral("DROP ROLE IF EXISTS %1").arg(r));
        } catch (const Error&) {
        }
    }
};

QTEST_MAIN(SetupDbTest)
#include "tst_setupdb.moc"
