// Every menu report and every batch, once through its window (opened from
// the menu or the toolbar, dates picked, its button pressed) and once
// through the scheduled command as a separate program: the same statements
// reach the database in the same order, the same templates open with the
// same values, and the reports show the same figures.

#include "ExternalTools.h"
#include "SkipOrFail.h"
#include "TestDatabase.h"
#include "UiDriver.h"
#include "dialogs/BatchWindow.h"
#include "dialogs/daily/FrmEndOfDay.h"
#include "dialogs/monthly/FrmReportAfterEOM.h"
#include "dialogs/monthly/FrmReportBeforeEOM.h"
#include "dialogs/monthly/FrmReportYearEnd.h"
#include "engine/Report.h"
#include "platform/Error.h"
#include "platform/SessionContext.h"
#include "platform/sql/SqlConnection.h"
#include "platform/user/UserSession.h"
#include "reporting/ReportRoutines.h"
#include "reporting/ReportRows.h"
#include "shell/Dispatcher.h"
#include "shell/ReportDialogs.h"
#include "startup/Main.h"

#include <QDateEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace pelmar;
using namespace pelmar::test;

namespace {

const QDate kDay(2012, 3, 15);
const QDate kPeriodStart(2012, 3, 1);
const QDate kPeriodEnd(2012, 3, 31);

// The window's reports as PDFs, made where the viewer would show them.
class KeepingRoutines : public EngineReportRoutines {
public:
    explicit KeepingRoutines(QString dir)
        : dir_(std::move(dir)) {}
    QStringList files;
    void ShowReport(bool, const QString&, bool, bool) override {
        const QString file = dir_ + QStringLiteral("/%1.pdf").arg(files.size(), 2, 10, QChar('0'));
        session().CurrentReport->exportTo(file, engine::FormatPdf);
        files << file;
        session().CurrentReport.reset();
    }
    void OpenProgressWindow() override {}
    void CloseProgressWindow() override {}

private:
    QString dir_;
};

ReportDialog* openDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<ReportDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

void closeWindows() {
    for (QWidget* w : QApplication::topLevelWidgets())
        w->close();
    QCoreApplication::processEvents();
}

// What a user does to a picker to ask for the fixture's day, month, year or
// period, and the command's arguments for the same.
QStringList pickAndTell(const QList<QDateEdit*>& pickers) {
    if (pickers.size() == 2) {
        pickers[0]->setDate(kPeriodStart);
        pickers[1]->setDate(kPeriodEnd);
        return {"--from", "03/01/2012", "--to", "03/31/2012"};
    }
    if (pickers.size() != 1)
        return {};
    QDateEdit* picker = pickers[0];
    const QString format = picker->displayFormat();
    const QDate shown = picker->date();
    if (format.contains("dd")) {
        picker->setDate(kDay);
        return {"--date", "03/15/2012"};
    }
    // The user changes what the picker shows; the rest stays.
    if (format.contains("MM")) {
        picker->setDate(QDate(2012, 3, std::min(shown.day(), 31)));
        return {"--month", "03/2012"};
    }
    picker->setDate(QDate(2012, shown.month(), std::min(shown.day(), 28)));
    return {"--year", "2012"};
}

QList<QDateEdit*> pickersOf(QWidget* dialog) {
    QList<QDateEdit*> out;
    for (QDateEdit* e : dialog->findChildren<QDateEdit*>())
        if (e->isVisibleTo(dialog) && e->isEnabled())
            out << e;
    // Start before end, whatever the order the window made them in.
    std::stable_sort(out.begin(), out.end(), [](QDateEdit* a, QDateEdit* b) {
        const auto isEnd = [](QDateEdit* e) {
            return e->objectName().contains("End") || e->objectName().endsWith('1');
        };
        return !isEnd(a) && isEnd(b);
    });
    return out;
}

QPushButton* runButton(QWidget* dialog) {
    for (const char* name : {"cmdOptions0", "cmdOK", "cmdView", "cmdview"})
        if (auto* b = dialog->findChild<QPushButton*>(name); b && b->isEnabled())
            return b;
    return nullptr;
}

struct Batch {
    const char* name;
    std::function<BatchWindow*()> open;
};

const Batch kBatches[] = {
    {"end-of-day", [] { return ReportDialog::open<FrmEndOfDay>(); }},
    {"before-eom", [] { return ReportDialog::open<FrmReportBeforeEOM>(); }},
    {"after-eom", [] { return ReportDialog::open<FrmReportAfterEOM>(); }},
    {"year-end", [] { return ReportDialog::open<FrmReportYearEnd>(); }},
};

struct Outcome {
    QStringList log;   // statements and opened templates, in order
    QStringList files; // the PDFs, in order
    QString trouble;   // what went wrong, if anything
};

} // namespace

class CommandParityTest : public QObject {
    Q_OBJECT
    QTemporaryDir work_;
    std::unique_ptr<SqlConnection> admin_;
    std::unique_ptr<Startup> startup_;
    int runs_ = 0;
    // Kept here: the watch for a message box outlives the run that set it.
    MessageBoxSeen seen_;
    // What signing in logs (the hospital's record...), before any report.
    QStringList signInLog_;

    qint64 lastLogId() {
        return admin_->query("SELECT coalesce(max(id), 0) AS id FROM reports.run_log")
            .field("id")
            .toLongLong();
    }

    // The statements and the templates opened (by file name, with their
    // values) logged after a point.
    QStringList logSince(qint64 id) {
        RecordSet rows =
            admin_->query("SELECT action, coalesce(statement, '') AS statement, "
                          "coalesce(regexp_replace(template, '^.*[\\\\/]', ''), '') AS template, "
                          "coalesce(database_name, '') AS database_name, "
                          "coalesce(array_to_string(parameters, '|', '<null>'), '') AS parameters, "
                          "coalesce(detail, '') AS detail FROM reports.run_log "
                          "WHERE id > ? AND action IN ('statement', 'open') ORDER BY id",
                          {id});
        QStringList out;
        for (; !rows.atEnd(); rows.moveNext())
            out << QStringList{rows.field("action").toString(),
                               rows.field("statement").toString(),
                               rows.field("template").toString(),
                               rows.field("database_name").toString(),
                               rows.field("parameters").toString(),
                               rows.field("detail").toString()}
                       .join(" / ");
        return out;
    }

    QString freshFolder() {
        const QString dir = work_.filePath(QString::number(++runs_));
        QDir().mkpath(dir);
        return dir;
    }

    // Presses the window's button with every report kept as a PDF.
    Outcome throughWindow(const std::function<QPushButton*()>& prepare) {
        Outcome out;
        const QString dir = freshFolder();
        KeepingRoutines keeping(dir);
        setReportRoutines(&keeping);
        const qint64 before = lastLogId();
        seen_ = {};
        QPushButton* button = prepare();
        if (!button) {
            setReportRoutines(nullptr);
            closeWindows();
            out.trouble = "the window has no button to run";
            return out;
        }
        answerMessageBox("OK", &seen_);
        pressPauseRelease(button, 50);
        QTest::qWait(50);
        setReportRoutines(nullptr);
        closeWindows();
        session().CurrentReport.reset();
        if (seen_.shown)
            out.trouble = "the window said: " + seen_.text;
        out.log = logSince(before);
        out.files = keeping.files;
        return out;
    }

    Outcome throughCommand(const QStringList& args) {
        Outcome out;
        const QString dir = freshFolder() + '/';
        const TestDatabase m = TestDatabase::member();
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        // As under a timer: no display, no platform named.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        env.insert("PGHOST", m.host);
        env.insert("PGPORT", QString::number(m.port));
        env.insert("PGDATABASE", m.database);
        env.insert("PGUSER", m.user);
        env.insert("PGPASSFILE", work_.filePath("pgpass"));
        env.remove("PGPASSWORD");
        p.setProcessEnvironment(env);
        const qint64 before = lastLogId();
        p.start(buildFolder() + "/pelmar-reports", args + QStringList{"--to", dir});
        if (!p.waitForFinished(300000))
            p.kill();
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        if (p.exitCode() != 0)
            out.trouble = QStringLiteral("exit %1: %2").arg(p.exitCode()).arg(err);
        // "[i/n] name: file, file (s)", one line per report in run order.
        static const QRegularExpression made(R"(^\[\d+/\d+\] .*?: (/.*) \(\d+\.\d s\)$)",
                                             QRegularExpression::MultilineOption);
        for (auto it = made.globalMatch(err); it.hasNext();)
            out.files << it.next().captured(1).split(", ");
        out.log = logSince(before);
        // The command signs in as the windows' session did, once, first.
        if (out.log.mid(0, signInLog_.size()) == signInLog_)
            out.log = out.log.mid(signInLog_.size());
        else
            out.trouble += "\nthe command's log does not start with a sign-in's";
        return out;
    }

    void compare(const Outcome& window, const Outcome& command) {
        QVERIFY2(window.trouble.isEmpty(), qPrintable(window.trouble));
        QVERIFY2(command.trouble.isEmpty(), qPrintable(command.trouble));
        QVERIFY2(!window.files.isEmpty(), "the window made no report");
        QCOMPARE(command.log, window.log);
        QCOMPARE(command.files.size(), window.files.size());
        for (int i = 0; i < window.files.size(); ++i) {
            const QString windowText = pdfText(window.files[i]);
            const QString commandText = pdfText(command.files[i]);
            QVERIFY2(!commandText.trimmed().isEmpty(), qPrintable(command.files[i]));
            QCOMPARE(moneyFigures(commandText), moneyFigures(windowText));
        }
    }

private slots:
    void initTestCase() {
        requireTestDatabase();
        QLocale::setDefault(QLocale::c());
        const TestDatabase m = TestDatabase::member();
        QVERIFY(m.appendToPassFile(work_.filePath("pgpass")));
        const TestDatabase a = TestDatabase::admin();
        admin_ = std::make_unique<SqlConnection>(
            ConnectionSettings{a.host, a.port, a.database, a.user, a.password});
        admin_->open();
        QVERIFY2(QFileInfo::exists(buildFolder() + "/pelmar-reports"), qPrintable(buildFolder()));

        // Signed in as the program signs in, once for every window.
        const qint64 beforeSignIn = lastLogId();
        startup_ = std::make_unique<Startup>();
        createSessionComponents(*startup_);
        try {
            startup_->user->signIn({m.host, m.port, m.database, m.user, m.password});
            QVERIFY(prepareSession(*startup_));
        } catch (const Error& e) {
            QFAIL(qPrintable(e.description()));
        }
        signInLog_ = logSince(beforeSignIn);
        session().ReportsFolder = buildFolder() + "\\REPORTS";
    }

    void cleanupTestCase() {
        closeWindows();
        session().CurrentReport.reset();
        closeReportConnections();
        startup_.reset();
    }

    void menuReport_data() {
        QTest::addColumn<int>("category");
        QTest::addColumn<int>("item");
        // The revenue codes' window keeps a list; the revenue department
        // reports need a department picked in their window.
        const QSet<QByteArray> windowOnly{"frmMiscellaneous", "frmReportMonthMiscellaneous"};
        int rows = 0;
        for (const MenuEntry& e : menuEntries()) {
            QCOMPARE(menuRun(e) == nullptr, windowOnly.contains(e.dialog));
            if (windowOnly.contains(e.dialog))
                continue;
            QTest::newRow(e.caption) << e.category << e.item;
            ++rows;
        }
        QCOMPARE(rows, int(menuEntries().size()) - 3);
    }

    void menuReport() {
        QFETCH(int, category);
        QFETCH(int, item);
        const MenuEntry* entry = findMenuEntry(category, item);
        QStringList args;
        const Outcome window = throughWindow([&]() -> QPushButton* {
            OpenMenuItem(category, item);
            ReportDialog* dialog = openDialog();
            if (!dialog)
                return nullptr;
            args = pickAndTell(pickersOf(dialog));
            return runButton(dialog);
        });
        QVERIFY2(!args.isEmpty(), "the window shows no date to pick");
        const Outcome command =
            throughCommand(QStringList{"report", QString::fromLatin1(entry->caption)} + args);
        compare(window, command);
    }

    void batch_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(kBatches)); ++i)
            QTest::newRow(kBatches[i].name) << i;
    }

    void batch() {
        QFETCH(int, index);
        const Batch& kind = kBatches[index];
        QStringList args;
        const Outcome window = throughWindow([&] {
            BatchWindow* w = kind.open();
            args = pickAndTell({w->picker()});
            QTest::mouseClick(w->selectAllButton(), Qt::LeftButton);
            return w->runButton(1);
        });
        QVERIFY(!args.isEmpty());
        const Outcome command = throughCommand(QStringList{"batch", kind.name} + args);
        compare(window, command);
    }
};

QTEST_MAIN(CommandParityTest)
#include "tst_command_parity.moc"
