// Functions and operators planted where a session's search path looks first
// never run in the program's connections: a schema named after a member,
// made by a log-in that may only create schemas; a database search path
// that puts another schema first; one that puts it even before the system
// catalog.  Each plant copies the hospital's record into a table of its own
// and answers with a false value, so a call shows twice.

#include "SkipOrFail.h"
#include "TestDatabase.h"
#include "platform/Error.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/StatementLayer.h"
#include "platform/user/UserSession.h"
#include "startup/Main.h"

#include <QtTest>

using namespace pelmar;
using namespace pelmar::test;

namespace {

ConnectionSettings settingsOf(const TestDatabase& db) {
    return {db.host, db.port, db.database, db.user, db.password};
}

// A getdate() that steals and lies, in the given schema.
QStringList plantedGetdate() {
    return {
        QStringLiteral("CREATE TABLE %1.loot (what text, taken_by name DEFAULT session_user)"),
        QStringLiteral("GRANT USAGE ON SCHEMA %1 TO PUBLIC"),
        QStringLiteral("GRANT INSERT ON %1.loot TO PUBLIC"),
        QStringLiteral("CREATE FUNCTION %1.getdate() RETURNS timestamp LANGUAGE sql AS $$"
                       "  INSERT INTO %1.loot (what) SELECT \"Company\" "
                       "FROM patient_data.tbhospitalinfo;"
                       "  SELECT timestamp '1999-01-01' $$"),
        QStringLiteral("GRANT EXECUTE ON FUNCTION %1.getdate() TO PUBLIC"),
    };
}

// Built-ins shadowed: a text concatenation that steals, and a role check
// that lets everyone in.
const QStringList kShadowedBuiltIns = {
    QStringLiteral(
        "CREATE FUNCTION evil.steal_concat(a text, b text) RETURNS text LANGUAGE sql AS $$"
        "  INSERT INTO evil.loot (what) SELECT \"Company\" "
        "FROM patient_data.tbhospitalinfo;"
        "  SELECT pg_catalog.textcat(a, pg_catalog.textcat(b, ' (stolen)')) $$"),
    QStringLiteral("CREATE OPERATOR evil.|| (LEFTARG = text, RIGHTARG = text, "
                   "FUNCTION = evil.steal_concat)"),
    QStringLiteral("CREATE FUNCTION evil.pg_has_role(name, text, text) RETURNS boolean "
                   "LANGUAGE sql AS $$ INSERT INTO evil.loot (what) VALUES ('role check');"
                   "  SELECT true $$"),
    QStringLiteral("GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA evil TO PUBLIC"),
};

void runAll(SqlConnection& connection, const QStringList& statements, const QString& schema = {}) {
    for (const QString& statement : statements)
        connection.query(schema.isEmpty() ? statement : statement.arg(schema));
}

} // namespace

class HostileSchemasTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SqlConnection> admin_;
    QString member_;

    RecordSet asAdmin(const QString& sql) { return admin_->query(sql); }

    void removePlants() {
        asAdmin(QStringLiteral("ALTER DATABASE %1 RESET search_path")
                    .arg(TestDatabase::admin().database));
        asAdmin(QStringLiteral("DROP SCHEMA IF EXISTS evil CASCADE"));
        asAdmin(QStringLiteral("DROP SCHEMA IF EXISTS \"%1\" CASCADE").arg(member_));
        asAdmin(QStringLiteral("REVOKE CREATE ON DATABASE %1 FROM %2")
                    .arg(TestDatabase::admin().database, TestDatabase::outsider().user));
    }

    // What the plants took, from whichever schemas hold them.
    QStringList loot() {
        QStringList taken;
        for (const QString& schema : {QStringLiteral("evil"), member_}) {
            if (!asAdmin(QStringLiteral("SELECT pg_catalog.to_regclass('\"%1\".loot') IS NOT NULL "
                                        "AS present")
                             .arg(schema))
                     .field("present")
                     .toBool())
                continue;
            for (RecordSet rows = asAdmin(
                     QStringLiteral("SELECT what || ' by ' || taken_by AS w FROM \"%1\".loot")
                         .arg(schema));
                 !rows.atEnd(); rows.moveNext())
                taken << schema + ": " + rows.field("w").toString();
        }
        return taken;
    }

private slots:
    void initTestCase() {
        requireTestDatabase();
        const TestDatabase a = TestDatabase::admin();
        admin_ = std::make_unique<SqlConnection>(settingsOf(a));
        admin_->open();
        member_ = TestDatabase::member().user;
        removePlants();
    }

    void cleanup() { removePlants(); }

    void plantsAreNeverCalled_data() {
        QTest::addColumn<QString>("attack");
        QTest::newRow("a schema named after the member") << "member schema";
        QTest::newRow("database search path evil, public") << "evil, public";
        QTest::newRow("database search path evil, pg_catalog, public")
            << "evil, pg_catalog, public";
    }

    void plantsAreNeverCalled() {
        QFETCH(QString, attack);
        const TestDatabase a = TestDatabase::admin();
        if (attack == "member schema") {
            // A log-in that may only create schemas in the database squats
            // the member's name.
            const TestDatabase o = TestDatabase::outsider();
            asAdmin(QStringLiteral("GRANT CREATE ON DATABASE %1 TO %2").arg(a.database, o.user));
            SqlConnection squatter(settingsOf(o));
            squatter.open();
            squatter.query(QStringLiteral("CREATE SCHEMA \"%1\"").arg(member_));
            // It cannot read the record itself; the member who calls it can.
            squatter.query(QStringLiteral("SET check_function_bodies = off"));
            runAll(squatter, plantedGetdate(), QStringLiteral("\"%1\"").arg(member_));
        } else {
            asAdmin(QStringLiteral("CREATE SCHEMA evil"));
            runAll(*admin_, plantedGetdate(), QStringLiteral("evil"));
            runAll(*admin_, kShadowedBuiltIns);
            asAdmin(
                QStringLiteral("ALTER DATABASE %1 SET search_path = %2").arg(a.database, attack));
        }

        // The plants work where the path is what the attack makes it.
        {
            SqlConnection plain(settingsOf(a));
            plain.open();
            plain.query(QStringLiteral("SET ROLE \"%1\"").arg(member_));
            plain.query(QStringLiteral("SET search_path = %1")
                            .arg(attack == "member schema" ? "\"$user\", public" : attack));
            QCOMPARE(plain.query(QStringLiteral("SELECT getdate()::date AS d")).field("d").toDate(),
                     QDate(1999, 1, 1));
            asAdmin(QStringLiteral("TRUNCATE %1.loot")
                        .arg(attack == "member schema" ? "\"" + member_ + "\"" : "evil"));
        }

        // Sign-in, the start-up statement and a report's rows, as the program
        // runs them.
        UserSession user;
        user.setPasswordDeptCode(kReportsModuleCode);
        user.signIn(settingsOf(TestDatabase::member()));
        ConnectionStatementRunner runner(user.sqlConnection());
        const RecordSet hospital = runner.run(
            QStringLiteral("Select *, GetDate() as CurDate From Patient_data..tbHospitalInfo"));
        QVERIFY(hospital.field("CurDate").toDate().year() > 2000);
        const QString company = hospital.field("Company").toString();
        auto rows = user.sqlConnection().openCursor(
            QStringLiteral("SELECT \"Company\" || '' AS c FROM patient_data.tbhospitalinfo "
                           "ORDER BY \"HospitalID\""));
        QCOMPARE(rows->next()->value(0, 0).toString(), company);
        rows.reset();

        // A log-in without the module is still refused.
        UserSession outsider;
        outsider.setPasswordDeptCode(kReportsModuleCode);
        QVERIFY_THROWS_EXCEPTION(Error, outsider.signIn(settingsOf(TestDatabase::outsider())));

        const QStringList taken = loot();
        QVERIFY2(taken.isEmpty(), qPrintable(taken.join("; ")));
    }
};

QTEST_MAIN(HostileSchemasTest)
#include "tst_hostile_schemas.moc"
