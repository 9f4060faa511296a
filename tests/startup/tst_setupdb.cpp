// The administrator's set-up command on the test server: a new database gets
// the schema, the hospital record and a first user who can sign in to the
// module; a second run on the loaded database changes nothing it should keep.

#include "SkipOrFail.h"
#include "TestDatabase.h"
#include "platform/Error.h"
#include "platform/sql/SqlConnection.h"
#include "platform/user/UserSession.h"
#include "startup/Main.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace pelmar;
using namespace pelmar::test;

class SetupDbTest : public QObject {
    Q_OBJECT
    QTemporaryDir work_;
    QString database_;

    SqlConnection adminOn(const QString& database) {
        const TestDatabase a = TestDatabase::admin();
        return SqlConnection({a.host, a.port, database, a.user, a.password});
    }

    QProcess::ExitStatus setUp(int* exitCode, QString* err) {
        const TestDatabase a = TestDatabase::admin();
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("PGPASSFILE", work_.filePath("pgpass"));
        env.insert("PELMAR_FIRST_USER_PASSWORD", "clerk's pw");
        p.setProcessEnvironment(env);
        p.start(qEnvironmentVariable("PELMAR_SOURCE_DIR") + "/packaging/pelmar-reports-setup-db",
                {"--server", QStringLiteral("%1:%2").arg(a.host).arg(a.port), "--database",
                 database_, "--admin", a.user, "--first-user", "clerk_one", "--name", "Clerk One",
                 "--hospital", "St. Elin's Hospital", "--address", "1 Quay Street"});
        p.waitForFinished(600000);
        *exitCode = p.exitCode();
        *err = QString::fromLocal8Bit(p.readAllStandardError());
        return p.exitStatus();
    }

private slots:
    void initTestCase() {
        if (!TestDatabase::available() || qEnvironmentVariableIsEmpty("PELMAR_SOURCE_DIR"))
            pelmar::test::skipOrFail(QStringLiteral("no test database (run through scripts/test)"));
        const TestDatabase a = TestDatabase::admin();
        QFile pass(work_.filePath("pgpass"));
        QVERIFY(pass.open(QIODevice::WriteOnly));
        pass.write(QStringLiteral("*:*:*:%1:%2\n").arg(a.user, a.password).toUtf8());
        pass.close();
        pass.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        database_ =
            QStringLiteral("pelmar_setup_%1").arg(QRandomGenerator::global()->bounded(100000));
    }

    void createsThenUpgradesInPlace() {
        int code = -1;
        QString err;
        setUp(&code, &err);
        QVERIFY2(code == 0, qPrintable(err));

        // The first user signs in to the module, under the name given.
        const TestDatabase a = TestDatabase::admin();
        {
            UserSession clerk;
            clerk.setPasswordDeptCode(kReportsModuleCode);
            try {
                clerk.signIn({a.host, a.port, database_, "clerk_one", "clerk's pw"});
            } catch (const Error& e) {
                QFAIL(qPrintable(e.description()));
            }
            QCOMPARE(clerk.employeeName(), QString("Clerk One"));
        }
        SqlConnection admin = adminOn(database_);
        admin.open();
        admin.query("INSERT INTO reports.run_log (action, detail) VALUES ('show', 'kept')");
        const int scripts =
            admin.query("SELECT count(*) AS n FROM reports.schema_version").field("n").toInt();
        QVERIFY(scripts >= 10);

        // Again, on the loaded database: the log and the one hospital record stay.
        setUp(&code, &err);
        QVERIFY2(code == 0, qPrintable(err));
        QCOMPARE(admin.query("SELECT count(*) AS n FROM reports.run_log WHERE detail = 'kept'")
                     .field("n")
                     .toInt(),
                 1);
        QCOMPARE(
            admin.query("SELECT count(*) AS n FROM patient_data.tbHospitalInfo").field("n").toInt(),
            1);
        QCOMPARE(admin.query("SELECT count(*) AS n FROM reports.schema_version").field("n").toInt(),
                 scripts);
    }

    void cleanupTestCase() {
        if (database_.isEmpty())
            return;
        const TestDatabase a = TestDatabase::admin();
        SqlConnection admin = adminOn(a.database);
        try {
            admin.open();
            admin.query(
                QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(database_));
            admin.query("DROP ROLE IF EXISTS clerk_one");
        } catch (const Error&) {
        }
    }
};

QTEST_MAIN(SetupDbTest)
#include "tst_setupdb.moc"
