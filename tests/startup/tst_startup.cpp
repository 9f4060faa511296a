/*
 * Tests the startup entry point Main with no dialog and no server. A FakeUser decides whether
 * sign-in succeeds. A RecordingStatements object made in each test sees every statement Main runs,
 * answering with the rows or errors set up by answer and fail. runMain builds the StartupHooks,
 * collects each shown message, and returns whatever Main started, null when startup ended. The
 * checks cover the session fields filled from the first hospital row, the lookup objects wired to
 * the user's connection, and how each failure ends startup.
 */
#include "RecordingStatements.h"
#include "platform/SessionContext.h"
#include "platform/lookup/CodeSearch.h"
#include "platform/lookup/PatientSearch.h"
#include "platform/sql/SqlConnection.h"
#include "platform/user/UserSession.h"
#include "shell/MdiReportForm.h"
#include "startup/Main.h"

#include <QTest>

using namespace pelmar;
using namespace pelmar::test;

namespace {

// A user component that signs in (or not) without a dialog or a server.
class FakeUser : public UserSession {
public:
    // The connection settings only give the fake a connection object to hand out; no test here
    // opens it.
    explicit FakeUser(bool signsIn)
        : signsIn_(signsIn)
        , connection_(ConnectionSettings{"db.example", 5432, "pelmar", "nurse", "pw"}) {}
    void showMain() override { shown_ = true; }
    // Connected only after showMain has run and only when built to sign in, so Main must show the
    // user component before asking.
    bool connected() const override { return shown_ && signsIn_; }
    SqlConnection& sqlConnection() const override { return connection_; }

private:
    bool signsIn_;
    bool shown_ = false;
    // Mutable because the const accessor hands out a non-const reference.
    mutable SqlConnection connection_;
};

class RefusingPatientSearch : public PatientSearch {
public:
    // Refusing the connection setup must end startup without a message, as the last test checks.
    bool InitConnection(QString&, QString&) override { return false; }
};

// Answers are keyed by this exact text, so it must match character for character what Main runs.
const QString kHospital = "Select *, GetDate() as CurDate From Patient_data..tbHospitalInfo";

// The cells of each row are matched to these columns by position.
RecordSet hospitalRows(const QList<QVariantList>& rows) {
    return rowSet({"HospitalID", "Company", "Address1", "MTSServerName", "CurDate"}, rows);
}

struct Run {
    QStringList messages;
    std::unique_ptr<Startup> startup;
};

// Without a patient-search factory, the hook is left empty. Messages are appended to run, which is
// returned with the started objects.
Run runMain(bool signsIn, std::function<std::unique_ptr<PatientSearch>()> patientSearch = {}) {
    Run run;
    StartupHooks hooks;
    hooks.makeUser = [signsIn] { return std::make_unique<FakeUser>(signsIn); };
    hooks.makePatientSearch = std::move(patientSearch);
    hooks.showMessage = [&run](const QString& text) { run.messages << text; };
    run.startup = Main(hooks);
    return run;
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void signedInSessionReadsTheFirstHospitalRow();
    void cancelledSignInShowsOneMessageAndEnds();
    void emptyHospitalTableShowsTheErrorAndEnds();
    void failingHospitalQueryShowsTheErrorAndEnds();
    void refusedPatientSearchEndsSilently();
    void hospitalQueryRunsWithoutATimeLimit();
};

// The hospital query is the first statement of a session; it must already
// run without the connection's default limit, as every later one does.
void StartupTest::hospitalQueryRunsWithoutATimeLimit() {
    // Records the user connection's command timeout at the moment the statement runs; -1 means run
    // was never called.
    struct TimeoutAtRun : RecordingStatements {
        int seen = -1;
        RecordSet run(const QString& statement) override {
            seen = session().CurrentUser->sqlConnection().commandTimeout();
            return RecordingStatements::run(statement);
        }
    } db;
    const QDateTime now(QDate(2012, 3, 15), QTime(9, 30));
    db.answer(kHospital, hospitalRows({{1, "First Hospital", "1 Main St", "MTS1", now}}));
    const Run run = runMain(true);
    QVERIFY(run.startup);
    QCOMPARE(db.statements, QStringList{kHospital});
    // 0 here means the limit was already lifted before the first statement, not only afterwards.
    QCOMPARE(db.seen, 0);
}

void StartupTest::signedInSessionReadsTheFirstHospitalRow() {
    RecordingStatements db;
    const QDateTime now(QDate(2012, 3, 15), QTime(9, 30));
    // Two rows are offered so the test can check that only the first one is used.
    db.answer(kHospital, hospitalRows({{1, "First Hospital", "1 Main St", "MTS1", now},
                                       {2, "Second Hospital", "2 Side St", "MTS2", now}}));
    const Run run = runMain(true);

    QVERIFY(run.startup);
    QVERIFY(run.messages.isEmpty());
    QCOMPARE(db.statements, QStringList{kHospital});
    const SessionContext& s = session();
    QCOMPARE(s.CompanyName, QString("First Hospital"));
    QCOMPARE(s.CompanyAddress, QString("1 Main St"));
    QCOMPARE(s.MtsServerName, QString("MTS1"));
    QCOMPARE(s.ServerDate, now);
    // The reports folder is expected to end in a backslash form, whatever the platform.
    QVERIFY(s.ReportsFolder.endsWith("\\REPORTS"));
    QCOMPARE(s.CurrentUser->passwordDeptCode(), kReportsModuleCode);
    QCOMPARE(s.CurrentUser->sqlConnection().commandTimeout(), 0);

    QCOMPARE(s.CodeSearch->mtsServer(), QString("MTS1"));
    QVERIFY(s.CodeSearch->searchMode());
    QVERIFY(s.CodeSearch->initialized());
    QCOMPARE(s.CodeSearch->connection(), &s.CurrentUser->sqlConnection());
    QCOMPARE(s.CodeSearch->companyName(), QString("First Hospital"));
    QCOMPARE(s.PatientSearch->connectionString(), s.ConnectionString);
    // The connection string handed to patient search names the host but must not carry the
    // password "pw".
    QVERIFY(s.ConnectionString.contains("db.example"));
    QVERIFY(!s.ConnectionString.contains("pw"));
    QCOMPARE(s.PatientSearch->mtsServerName(), QString("MTS1"));
    QVERIFY(s.PatientClass && s.Admission);

    QVERIFY(run.startup->mainWindow);
    QCOMPARE(run.startup->mainWindow->windowTitle(), QString("Pelmar - Reports"));
    QVERIFY(run.startup->mainWindow->isVisible());
    QVERIFY(run.startup->mainWindow->windowState() & Qt::WindowMaximized);
}

void StartupTest::cancelledSignInShowsOneMessageAndEnds() {
    RecordingStatements db;
    const Run run = runMain(false);
    QVERIFY(!run.startup);
    // A cancelled sign-in shows exactly one message, an empty one, and runs no statement.
    QCOMPARE(run.messages, QStringList{QString()});
    QVERIFY(db.statements.isEmpty());
}

void StartupTest::emptyHospitalTableShowsTheErrorAndEnds() {
    RecordingStatements db;
    db.answer(kHospital, hospitalRows({}));
    const Run run = runMain(true);
    QVERIFY(!run.startup);
    QCOMPARE(run.messages.size(), 1);
    // Which table needs a row, and that the program cannot go on without it.
    QVERIFY2(run.messages[0].contains("tbHospitalInfo") && run.messages[0].contains("has no row") &&
                 run.messages[0].contains("cannot start"),
             qPrintable(run.messages[0]));
}

void StartupTest::failingHospitalQueryShowsTheErrorAndEnds() {
    RecordingStatements db;
    db.fail(kHospital, "relation \"patient_data.tbhospitalinfo\" does not exist");
    const Run run = runMain(true);
    QVERIFY(!run.startup);
    // The server's error text is shown as is, as the only message.
    QCOMPARE(run.messages, QStringList{"relation \"patient_data.tbhospitalinfo\" does not exist"});
}

void StartupTest::refusedPatientSearchEndsSilently() {
    RecordingStatements db;
    db.answer(kHospital, hospitalRows({{1, "H", "A", "M", QDateTime::currentDateTime()}}));
    const Run run = runMain(true, [] { return std::make_unique<RefusingPatientSearch>(); });
    QVERIFY(!run.startup);
    QVERIFY(run.messages.isEmpty());
}

// Like the sign-in tests, this needs the moc include below for its Q_OBJECT class.
QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
