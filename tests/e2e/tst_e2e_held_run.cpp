// Two workstations at once on the real database: while another workstation
// holds the March laboratory run open, the monthly dialog's run of the same
// report waits a bounded time, with its progress window animating, and is
// then refused with the message; once the other run ends it goes through.

#include "SkipOrFail.h"
#include "TestDatabase.h"
#include "dialogs/DateEntryDialog.h"
#include "platform/SessionContext.h"
#include "platform/Workspace.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/StatementLayer.h"
#include "platform/user/UserSession.h"
#include "reporting/ProgressWindow.h"
#include "shell/Dispatcher.h"
#include "shell/ReportDialogs.h"
#include "startup/Main.h"

#include <QApplication>
#include <QDateEdit>
#include <QMdiArea>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>

using namespace pelmar;
using namespace pelmar::test;

namespace {

const QString kRefusal =
    QStringLiteral("Another run of this report is in progress; try again in a moment");

// Answers message boxes, and watches the progress window's animation while
// the interface waits for the server.
class Watcher : public QObject {
public:
    QStringList messages;
    QList<int> frames; // the progress window's frame, sampled while it is up

    Watcher() {
        connect(&timer_, &QTimer::timeout, this, [this] { sample(); });
        timer_.start(20);
    }

private:
    void sample() {
        if (FrmAnimate* progress = FrmAnimate::shared(); progress && progress->isVisible())
            frames << progress->Animation->currentFrame();
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            messages << box->text();
            box->done(QMessageBox::Ok);
        }
    }
    QTimer timer_;
};

DateEntryDialog* openDialog(int category, int item) {
    OpenMenuItem(category, item);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<DateEntryDialog*>(w); d && d->isVisible())
            return d;
    }
    return nullptr;
}

// A click as a user makes it: press, a pause, release.
void click(QWidget* button) {
    QTest::mousePress(button, Qt::LeftButton);
    QTest::qWait(50);
    QTest::mouseRelease(button, Qt::LeftButton);
}

} // namespace

class HeldRunTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void heldRunIsRefusedThenRuns();

private:
    std::unique_ptr<UserSession> user_;
    std::unique_ptr<ConnectionStatementRunner> runner_;
    std::unique_ptr<SqlConnection> admin_;
    QMdiArea workspace_;
};

void HeldRunTest::initTestCase() {
    if (!TestDatabase::available())
        pelmar::test::skipOrFail(QStringLiteral("needs the test cluster of scripts/test"));
    QLocale::setDefault(QLocale::c());
    const TestDatabase a = TestDatabase::admin();
    admin_ = std::make_unique<SqlConnection>(
        ConnectionSettings{a.host, a.port, a.database, a.user, a.password});
    admin_->open();
    // A short wait keeps the test quick; the refusal is the same.
    admin_->query("UPDATE reports.run_settings SET key_wait = '2 seconds'");

    const TestDatabase m = TestDatabase::member();
    user_ = std::make_unique<UserSession>();
    user_->setPasswordDeptCode(kReportsModuleCode);
    user_->signIn({m.host, m.port, m.database, m.user, m.password});
    runner_ = std::make_unique<ConnectionStatementRunner>(user_->sqlConnection());
    setStatementRunner(runner_.get());
    SessionContext& s = session();
    s.CurrentUser = user_.get();
    s.CompanyName = "St. Brigid's Test Hospital";
    s.CompanyAddress = "12 Harbour Road, Port Elin";
    s.ServerDate = QDateTime(QDate(2012, 3, 15), QTime(16, 0));
    s.ReportsFolder = qEnvironmentVariable("PELMAR_SOURCE_DIR") + "\\REPORTS";
    setMainWorkspace(&workspace_);
    workspace_.resize(1000, 800);
    workspace_.show();
    registerReportDialogs();
}

void HeldRunTest::cleanupTestCase() {
    if (admin_)
        admin_->query("UPDATE reports.run_settings SET key_wait = DEFAULT");
    workspace_.closeAllSubWindows();
}

void HeldRunTest::heldRunIsRefusedThenRuns() {
    const TestDatabase m = TestDatabase::member();
    SqlConnection other(ConnectionSettings{m.host, m.port, m.database, m.user, m.password});
    other.open();
    other.query("BEGIN");
    other.query("SELECT 1 FROM reports.sp_rep_monthlyrecompute('03/01/2012', '03/31/2012', 'LB', "
                "'N')");
    // Should the run wait without end, the other workstation lets go after
    // a while, and the run then ends without the refusal.
    QTimer release;
    release.setSingleShot(true);
    QObject::connect(&release, &QTimer::timeout, [&] { other.query("ROLLBACK"); });
    release.start(30000);

    Watcher watcher;
    DateEntryDialog* dialog = openDialog(3, 0);
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QString("Monthly Laboratory Summary Report"));
    QPointer<DateEntryDialog> alive(dialog);
    dialog->picker()->setDate(QDate(2012, 3, 15));
    click(dialog->button(0));
    QTRY_COMPARE_WITH_TIMEOUT(watcher.messages.size(), 1, 60000);
    const bool released = !release.isActive();
    release.stop();

    QVERIFY2(watcher.messages[0].contains(kRefusal), qPrintable(watcher.messages[0]));
    QVERIFY2(!released, "the run waited until the other workstation let go");
    // The window animated while the server made the run wait, and is gone.
    QVERIFY2(watcher.frames.size() > 10, qPrintable(QString::number(watcher.frames.size())));
    QVERIFY(QSet<int>(watcher.frames.begin(), watcher.frames.end()).size() > 1);
    QVERIFY(!FrmAnimate::shared() || !FrmAnimate::shared()->isVisible());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QVERIFY(workspace_.subWindowList().isEmpty());

    // The other run ends: the same report now runs and is shown.
    other.query("ROLLBACK");
    if (!alive)
        dialog = openDialog(3, 0);
    QVERIFY(dialog);
    dialog->picker()->setDate(QDate(2012, 3, 15));
    click(dialog->button(0));
    QTRY_COMPARE_WITH_TIMEOUT(int(workspace_.subWindowList().size()), 1, 30000);
    QCOMPARE(watcher.messages.size(), 1);
}

QTEST_MAIN(HeldRunTest)
#include "tst_e2e_held_run.moc"
