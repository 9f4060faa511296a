// Sign-ins over TCP to the test cluster, which serves SSL on loopback with a
// certificate from a test CA: verified when the CA is configured, encrypted
// anyway when it is not, refused with a clear message under the wrong CA,
// and marked "not encrypted" when the administrator turns SSL off.

#include "SkipOrFail.h"
#include "TestDatabase.h"
#include "platform/Error.h"
#include "platform/sql/ConnectionOptions.h"
#include "platform/sql/SqlConnection.h"
#include "platform/user/UserSession.h"
#include "startup/Main.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace pelmar;
using namespace pelmar::test;

class TlsTest : public QObject {
    Q_OBJECT
    QTemporaryDir home_;

    // Port, database and credentials come from the member test database, but the host comes from
    // PELMAR_TEST_TCP_HOST, so the sign-in goes over TCP and not to the member's own host.
    ConnectionSettings overTcp() const {
        const TestDatabase m = TestDatabase::member();
        return {qEnvironmentVariable("PELMAR_TEST_TCP_HOST"), m.port, m.database, m.user,
                m.password};
    }

private slots:
    // Skips or fails unless both a test database and a CA path in PELMAR_TEST_CA are present.
    void initTestCase() {
        if (!TestDatabase::available() || qEnvironmentVariableIsEmpty("PELMAR_TEST_CA"))
            pelmar::test::skipOrFail(
                QStringLiteral("no test database with SSL (run through scripts/test)"));
        // No root.crt of the machine's user may decide the outcome.
        qputenv("HOME", home_.path().toUtf8());
        // libpq's SSL variables are cleared so the inherited environment cannot pick the mode or
        // the CA.
        qunsetenv("PGSSLMODE");
        qunsetenv("PGSSLROOTCERT");
    }

    // Runs before every row and undoes what the previous row set: both variables and any root.crt
    // copied into the home folder.
    void init() {
        qunsetenv("PGSSLMODE");
        qunsetenv("PGSSLROOTCERT");
        QFile::remove(home_.filePath(".postgresql/root.crt"));
    }

    void signInOverTcp_data() {
        QTest::addColumn<QString>("ca");       // "env", "home", "other" or ""
        QTest::addColumn<QString>("sslMode");  // PGSSLMODE, when set
        QTest::addColumn<QString>("expected"); // the sslmode the program chooses
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<QString>("caption"); // the status bar's server text, or the refusal
        // In refusal rows the caption column holds a fragment of the error, not the status-bar
        // text. The last row shows that a named CA file that does not exist is refused even under
        // require, not only under verify-full.
        QTest::newRow("CA in PGSSLROOTCERT: verified") << "env"
                                                       << ""
                                                       << "verify-full" << true << "localhost";
        QTest::newRow("CA in ~/.postgresql/root.crt: verified")
            << "home"
            << ""
            << "verify-full" << true << "localhost";
        QTest::newRow("no CA: encrypted all the same") << ""
                                                       << ""
                                                       << "require" << true << "localhost";
        QTest::newRow("the administrator turned SSL off")
            << ""
            << "disable"
            << "disable" << false << "localhost (not encrypted)";
        QTest::newRow("the wrong CA is refused")
            << "other"
            << ""
            << "verify-full" << false << "could not be verified against the certificate authority";
        QTest::newRow("a named CA that is missing is refused")
            << "missing"
            << ""
            << "verify-full" << false << "does not exist";
        QTest::newRow("a named CA that is missing is refused under require")
            << "missing"
            << "require"
            << "require" << false << "does not exist";
    }

    void signInOverTcp() {
        QFETCH(QString, ca);
        QFETCH(QString, sslMode);
        QFETCH(QString, expected);
        QFETCH(bool, encrypted);
        QFETCH(QString, caption);
        // Each ca value sets one source of trust. env and other set PGSSLROOTCERT, missing points
        // it into a folder never created, home copies the CA to where libpq looks under HOME, and
        // an empty value sets nothing.
        if (ca == "env")
            qputenv("PGSSLROOTCERT", qgetenv("PELMAR_TEST_CA"));
        if (ca == "other")
            qputenv("PGSSLROOTCERT", qgetenv("PELMAR_TEST_OTHER_CA"));
        const QString missing = home_.filePath("no such folder/ca.crt");
        if (ca == "missing")
            qputenv("PGSSLROOTCERT", QFile::encodeName(missing));
        if (ca == "home") {
            QDir(home_.path()).mkpath(".postgresql");
            QVERIFY(QFile::copy(qEnvironmentVariable("PELMAR_TEST_CA"),
                                home_.filePath(".postgresql/root.crt")));
        }
        if (!sslMode.isEmpty())
            qputenv("PGSSLMODE", sslMode.toUtf8());
        // The mode is checked before signing in, so a wrong choice fails here and not as a
        // connection error.
        QCOMPARE(sslModeFor(overTcp().host), expected);

        UserSession user;
        user.setPasswordDeptCode(kReportsModuleCode);
        // Only the other and missing rows may throw. Their error must hold the fragment and the
        // path of the CA file used, so an administrator can see which file failed.
        try {
            user.signIn(overTcp());
        } catch (const Error& e) {
            QVERIFY2(ca == "other" || ca == "missing", qPrintable(e.description()));
            QVERIFY2(e.description().contains(caption), qPrintable(e.description()));
            QVERIFY2(e.description().contains(
                         ca == "missing" ? missing : qEnvironmentVariable("PELMAR_TEST_OTHER_CA")),
                     qPrintable(e.description()));
            // Nothing more is checked after a refusal.
            return;
        }
        // Reaching this point with other or missing means a sign-in that had to be refused went
        // through.
        QVERIFY2(ca != "other", "a server certificate from another CA was accepted");
        QVERIFY2(ca != "missing", "a missing CA file meant no verification");
        QCOMPARE(user.encrypted(), encrypted);
        QCOMPARE(user.serverCaption(), caption);
        // The server's own view of this connection.
        const RecordSet ssl = user.sqlConnection().query(
            "SELECT ssl, coalesce(version, '') AS version FROM pg_stat_ssl "
            "WHERE pid = pg_backend_pid()");
        QCOMPARE(ssl.field("ssl").toBool(), encrypted);
        if (encrypted)
            QVERIFY(ssl.field("version").toString().startsWith("TLS"));
    }

    // However libpq finds the server, the mark comes from the connection
    // itself: an address in PGHOSTADDR, or a service file, with SSL off.
    void unencryptedWithoutAHostName_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("PGHOSTADDR") << "hostaddr";
        QTest::newRow("service file") << "service";
    }

    void unencryptedWithoutAHostName() {
        QFETCH(QString, how);
        // PGHOST is saved and cleared, and settings.host emptied below, so libpq must reach the
        // server through PGHOSTADDR or the service.
        const QByteArray oldHost = qgetenv("PGHOST");
        qunsetenv("PGHOST");
        if (how == "hostaddr") {
            qputenv("PGHOSTADDR", "127.0.0.1");
            qputenv("PGSSLMODE", "disable");
        } else {
            // Written under the temporary HOME and named by PGSERVICEFILE; PGSERVICE selects its
            // pelmar section.
            QFile services(home_.filePath("pg_service.conf"));
            QVERIFY(services.open(QIODevice::WriteOnly));
            services.write("[pelmar]\nhostaddr=127.0.0.1\nsslmode=disable\n");
            services.close();
            qputenv("PGSERVICEFILE", QFile::encodeName(services.fileName()));
            qputenv("PGSERVICE", "pelmar");
        }
        ConnectionSettings settings = overTcp();
        settings.host.clear();
        UserSession user;
        user.setPasswordDeptCode(kReportsModuleCode);
        // The guard restores the environment when the slot returns or a failed check leaves it, so
        // later slots see the original PGHOST. PGSSLMODE is left for init to clear.
        const auto restore = qScopeGuard([&] {
            for (const char* v : {"PGHOSTADDR", "PGSERVICEFILE", "PGSERVICE"})
                qunsetenv(v);
            if (!oldHost.isNull())
                qputenv("PGHOST", oldHost);
        });
        user.signIn(settings);
        QVERIFY(!user.encrypted());
        QVERIFY(user.unencryptedOverNetwork());
        // With no host name, the caption falls back to the address and adds the not-encrypted
        // suffix.
        QCOMPARE(user.serverCaption(), QStringLiteral("127.0.0.1 (not encrypted)"));
    }

    // A socket is local: no TLS is asked for and nothing is marked.
    void socketSignInIsNotMarked() {
        const TestDatabase m = TestDatabase::member();
        // For the member's own host, sslModeFor returns an empty mode, so no TLS is requested. The
        // caption is that host unchanged.
        QCOMPARE(sslModeFor(m.host), QString());
        UserSession user;
        user.setPasswordDeptCode(kReportsModuleCode);
        user.signIn({m.host, m.port, m.database, m.user, m.password});
        QCOMPARE(user.serverCaption(), m.host);
        QVERIFY(!user.unencryptedOverNetwork());
    }
};

// QTEST_MAIN runs every slot, calling init before each row of the data-driven ones.
QTEST_MAIN(TlsTest)
#include "tst_tls.moc"
