// A window's report whose connection broke between its recompute and its
// reads.  The backend is really terminated from an admin connection and the
// module's run rows are gone, as on the next server of a list: the window
// runs the report again from the start and shows it whole, or, when it keeps
// breaking, says so and shows no viewer.

#include "../engine/EngineFixture.h"
#include "ExternalTools.h"
#include "SkipOrFail.h"
#include "UiDriver.h"
#include "dialogs/billing/FrmAging.h"
#include "engine/Report.h"
#include "engine/ReportViewer.h"
#include "platform/SessionContext.h"
#include "platform/Workspace.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/StatementLayer.h"
#include "reporting/ReportViewerWindows.h"

#include <QApplication>
#include <QDateEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace pelmar;
using namespace pelmar::test;

namespace {

const QDate kMar1(2012, 3, 1), kMar31(2012, 3, 31);

// The real routines; after a report opens, while faults are left, the
// engine's backends are terminated and the run's rows deleted, so the
// reads that follow reconnect and find nothing the recompute made.
class BreakingRoutines : public EngineReportRoutines {
public:
    SqlConnection* admin = nullptr;
    QString memberUser;
    int sessionPid = 0;
    int faultsLeft = 0;
    int opened = 0;

    void OpenReport(const QString& path, const QString& database,
                    const QVariantList& values) override {
        EngineReportRoutines::OpenReport(path, database, values);
        ++opened;
        if (faultsLeft > 0) {
            --faultsLeft;
            breakEngineConnection();
        }
    }
    void OpenProgressWindow() override {}
    void CloseProgressWindow() override {}

private:
    void breakEngineConnection() {
        admin->query(QStringLiteral("DELETE FROM reports.tbrepaging"));
        const QString others =
            QStringLiteral("FROM pg_catalog.pg_stat_activity WHERE datname = "
                           "pg_catalog.current_database() AND usename = ? AND pid <> ?");
        const RecordSet killed =
            admin->query(QStringLiteral("SELECT pg_catalog.pg_terminate_backend(pid) ") + others,
                         {memberUser, sessionPid});
        QVERIFY2(killed.rowCount() > 0, "no engine backend to terminate");
        QTRY_COMPARE(
            admin->query(QStringLiteral("SELECT 1 ") + others, {memberUser, sessionPid}).rowCount(),
            qsizetype(0));
    }
};

} // namespace

class WindowFailoverTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    std::unique_ptr<SqlConnection> session_;
    std::unique_ptr<SqlConnection> admin_;
    std::unique_ptr<ConnectionStatementRunner> runner_;
    std::unique_ptr<QMdiArea> workspace_;
    BreakingRoutines routines_;

    // Every message box answered, by whichever run armed the answer.
    MessageBoxSeen seen_;

    // Presses OK on the aging window for March; *text is the text of the
    // viewer it showed, empty when it showed none; seen_ the message box.
    void runAging(QString* text);

private slots:
    void initTestCase();
    void cleanupTestCase();
    void brokenRun_data();
    void brokenRun();
};

void WindowFailoverTest::initTestCase() {
    requireTestDatabase();
    QLocale::setDefault(QLocale::c());
    useTestLogOn();
    const TestDatabase m = TestDatabase::member();
    session_ = std::make_unique<SqlConnection>(
        ConnectionSettings{m.host, m.port, m.database, m.user, m.password});
    session_->open();
    const TestDatabase a = TestDatabase::admin();
    admin_ = std::make_unique<SqlConnection>(
        ConnectionSettings{a.host, a.port, a.database, a.user, a.password});
    admin_->open();
    runner_ = std::make_unique<ConnectionStatementRunner>(*session_);
    setStatementRunner(runner_.get());
    routines_.admin = admin_.get();
    routines_.memberUser = m.user;
    RecordSet pid = session_->query(QStringLiteral("SELECT pg_catalog.pg_backend_pid() AS pid"));
    routines_.sessionPid = pid.field(QStringLiteral("pid")).toInt();
    setReportRoutines(&routines_);
    workspace_ = std::make_unique<QMdiArea>();
    workspace_->resize(1000, 800);
    workspace_->show();
    setMainWorkspace(workspace_.get());
    session().CompanyName = "St. Brigid's Test Hospital";
    session().ReportsFolder = qEnvironmentVariable("PELMAR_SOURCE_DIR") + "\\REPORTS";
    session().ServerDate = QDateTime::currentDateTime();
}

void WindowFailoverTest::cleanupTestCase() {
    workspace_->closeAllSubWindows();
    setMainWorkspace(nullptr);
    setReportRoutines(nullptr);
    setStatementRunner(nullptr);
    session().CurrentReport.reset();
}

void WindowFailoverTest::runAging(QString* text) {
    workspace_->closeAllSubWindows();
    QCoreApplication::processEvents();
    seen_ = {};
    answerMessageBox("OK", &seen_);
    auto* d = ReportDialog::open<FrmAging>(QStringLiteral("1"));
    const QPointer<FrmAging> window = d;
    d->dtpPeriod(0)->setDate(kMar1);
    d->dtpPeriod(1)->setDate(kMar31);
    d->optOptions(0)->setChecked(true);
    pressPauseRelease(d->cmdOK());
    QCoreApplication::processEvents();
    text->clear();
    const QList<QMdiSubWindow*> shown = workspace_->subWindowList();
    if (shown.size() == 1) {
        auto* viewer = qobject_cast<FrmReportViewer*>(shown.first()->widget());
        if (viewer) {
            QTRY_VERIFY_WITH_TIMEOUT(viewer->viewer()->isLayoutComplete(), 30000);
            const QString pdf = dir_.filePath(QStringLiteral("shown.pdf"));
            viewer->report()->exportTo(pdf, engine::FormatPdf);
            *text = pdfText(pdf);
        }
    } else if (shown.size() > 1) {
        *text = QStringLiteral("%1 viewers").arg(shown.size());
    }
    if (window)
        delete window.data();
}

void WindowFailoverTest::brokenRun_data() {
    QTest::addColumn<int>("faults");
    QTest::addColumn<bool>("whole");
    QTest::newRow("broken once: run again, shown whole") << 1 << true;
    QTest::newRow("broken on every try: told, nothing shown") << 3 << false;
}

void WindowFailoverTest::brokenRun() {
    QFETCH(int, faults);
    QFETCH(bool, whole);
    // A run without a fault: the figures, and the engine's connection open.
    routines_.faultsLeft = 0;
    QString expected;
    runAging(&expected);
    QVERIFY2(!seen_.shown, qPrintable(seen_.text));
    QVERIFY2(expected.contains("C-001"), qPrintable(expected.left(2000)));

    routines_.faultsLeft = faults;
    routines_.opened = 0;
    QString text;
    runAging(&text);
    if (whole) {
        QVERIFY2(!seen_.shown, qPrintable(seen_.text));
        QCOMPARE(text, expected);
        QCOMPARE(routines_.opened, 2);
    } else {
        QCOMPARE(text, QString());
        QVERIFY(seen_.shown);
        QCOMPARE(seen_.text, QStringLiteral("The connection to the server broke while the "
                                            "report was made; run it again."));
        QCOMPARE(routines_.opened, 3);
    }
    QCOMPARE(routines_.faultsLeft, 0);
}

QTEST_MAIN(WindowFailoverTest)
#include "tst_window_failover.moc"
