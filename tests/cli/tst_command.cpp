// The scheduled command, run as the program itself against the test
// database: a batch made by the command matches the same batch run through
// its window, statement for statement and figure for figure; failures are
// named while the other reports are still made; bad usage is told apart.

#include "ExternalTools.h"
#include "SkipOrFail.h"
#include "TestDatabase.h"
#include "dialogs/daily/FrmEndOfDay.h"
#include "engine/Report.h"
#include "platform/Error.h"
#include "platform/SessionContext.h"
#include "platform/lookup/CodeSearch.h"
#include "platform/lookup/PatientSearch.h"
#include "platform/sql/SqlConnection.h"
#include "platform/user/UserSession.h"
#include "reporting/ReportRoutines.h"
#include "reporting/ReportRows.h"
#include "startup/Main.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace pelmar;
using namespace pelmar::test;

namespace {

// The window's run shows each report; this keeps a PDF of each as shown.
class KeepingRoutines : public EngineReportRoutines {
public:
    // dir is the folder that receives one PDF per report shown.
    explicit KeepingRoutines(QString dir)
        : dir_(std::move(dir)) {}
    QStringList files;
    // Before each report is shown, exports the current report to a PDF named by its position,
    // zero-padded to two digits: the first is 00.pdf and the eleventh is 10.pdf. The comparison
    // test reads them back in that order. Then it hands over to the engine's own showing.
    void ShowReport(bool tree, const QString& caption, bool print, bool modal) override {
        const QString file = dir_ + QStringLiteral("/%1.pdf").arg(files.size(), 2, 10, QChar('0'));
        session().CurrentReport->exportTo(file, engine::FormatPdf);
        files << file;
        EngineReportRoutines::ShowReport(tree, caption, print, modal);
    }

private:
    QString dir_;
};

// What one run of the program left: its exit code and its two output streams.
struct Run {
    int exitCode = -1;
    QString err;
    QString out;
};

} // namespace

class CommandTest : public QObject {
    Q_OBJECT
    QTemporaryDir work_;
    std::unique_ptr<SqlConnection> admin_;

    // Starts the built program, or another binary, with no display and with the PG variables
    // pointing at the member test database. PGPASSWORD is removed, so the password can only come
    // from the pass file. Both streams are read after the process ends.
    Run command(const QStringList& args, const QString& program = {}, const QString& passFile = {},
                const QString& workingFolder = {}) {
        const TestDatabase m = TestDatabase::member();
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        // As over plain ssh or under a timer: no display, no platform named.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        if (!workingFolder.isEmpty())
            p.setWorkingDirectory(workingFolder);
        env.insert("PGHOST", m.host);
        env.insert("PGPORT", QString::number(m.port));
        env.insert("PGDATABASE", m.database);
        env.insert("PGUSER", m.user);
        // An empty passFile means the one initTestCase wrote; a path that was never created tests
        // the case of no password file.
        env.insert("PGPASSFILE", passFile.isEmpty() ? work_.filePath("pgpass") : passFile);
        env.remove("PGPASSWORD");
        p.setProcessEnvironment(env);
        p.start(program.isEmpty() ? buildFolder() + "/pelmar-reports" : program, args);
        // 300000 ms is five minutes; after that the process is killed and its exit code taken as
        // it stands.
        if (!p.waitForFinished(300000))
            p.kill();
        return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError()),
                QString::fromLocal8Bit(p.readAllStandardOutput())};
    }

    QStringList signInStatements_;

    // What a sign-in alone logs, as list (which runs nothing) shows it.
    const QStringList& signInStatements() {
        // Worked out once by running list, which only signs in; later calls reuse the cached list.
        if (signInStatements_.isEmpty()) {
            const qint64 before = lastLogId();
            command({"list"});
            QSet<bool> unattended;
            signInStatements_ = statementsSince(before, &unattended);
        }
        return signInStatements_;
    }

    // Counts the open actions logged after the id, to show that no report was opened.
    int opensSince(qint64 id) {
        return admin_
            ->query("SELECT count(*) AS n FROM reports.run_log WHERE id > ? AND action = 'open'",
                    {id})
            .field("n")
            .toInt();
    }

    // The highest log id so far, or 0 on an empty log; later queries with id greater than this see
    // only new rows.
    qint64 lastLogId() {
        return admin_->query("SELECT coalesce(max(id), 0) AS id FROM reports.run_log")
            .field("id")
            .toLongLong();
    }

    // The statements logged after a point, and whether they were unattended.
    QStringList statementsSince(qint64 id, QSet<bool>* unattended) {
        // Ordered by id, so the statement lists of two runs can be compared in sequence. The
        // unattended flags go into a set, which ends up holding only the distinct values.
        RecordSet rows = admin_->query("SELECT statement, unattended FROM reports.run_log "
                                       "WHERE id > ? AND action = 'statement' ORDER BY id",
                                       {id});
        QStringList out;
        for (; !rows.atEnd(); rows.moveNext()) {
            out << rows.field("statement").toString();
            *unattended << rows.field("unattended").toBool();
        }
        return out;
    }

private slots:
    // Skips or fails without a test database, writes the member's credentials to the pass file the
    // command uses, and opens the admin connection that reads the run log. The C locale keeps date
    // and number text the same as in the command.
    void initTestCase() {
        if (!TestDatabase::available())
            pelmar::test::skipOrFail(QStringLiteral("no test database (run through scripts/test)"));
        QLocale::setDefault(QLocale::c());
        const TestDatabase m = TestDatabase::member();
        QVERIFY(m.appendToPassFile(work_.filePath("pgpass")));
        const TestDatabase a = TestDatabase::admin();
        admin_ = std::make_unique<SqlConnection>(
            ConnectionSettings{a.host, a.port, a.database, a.user, a.password});
        admin_->open();
        QVERIFY2(QFileInfo::exists(buildFolder() + "/pelmar-reports"), qPrintable(buildFolder()));
    }

    // Runs the end-of-day batch twice, once through FrmEndOfDay in this process and once as the
    // command. It then compares the logged statements in order and the money figures of each of
    // the 13 PDFs.
    void endOfDayThroughTheWindowAndTheCommandAgree() {
        const TestDatabase m = TestDatabase::member();
        const QString windowDir = work_.filePath("window");
        const QString commandDir = work_.filePath("command");
        QDir().mkpath(windowDir);

        // Through the window: signed in as the program does, every box ticked, View.
        const qint64 beforeWindow = lastLogId();
        {
            // The scope destroys the Startup, ending the in-process session before the command
            // runs.
            Startup startup;
            createSessionComponents(startup);
            try {
                startup.user->signIn({m.host, m.port, m.database, m.user, m.password});
                QVERIFY(prepareSession(startup));
            } catch (const Error& e) {
                QFAIL(qPrintable(e.description()));
            }
            // Points at the build's templates, joined with a backslash the same way prepareSession
            // builds the folder.
            session().ReportsFolder = buildFolder() + "\\REPORTS";
            KeepingRoutines keeping(windowDir);
            setReportRoutines(&keeping);
            auto* window = ReportDialog::open<FrmEndOfDay>();
            window->picker()->setDate(QDate(2012, 3, 15));
            QTest::mouseClick(window->selectAllButton(), Qt::LeftButton);
            QPointer<FrmEndOfDay> alive(window);
            // runButton(1) is View. The window closes itself when done, which shows as the
            // QPointer turning null within two minutes.
            QTest::mouseClick(window->runButton(1), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!alive, 120000);
            setReportRoutines(nullptr);
            const QStringList shown = keeping.files;
            QCOMPARE(shown.size(), 13);
            // Closes every top-level window, drops the current report and closes the report
            // connections, so nothing from the window run stays open during the command.
            for (QWidget* w : QApplication::topLevelWidgets())
                w->close();
            session().CurrentReport.reset();
            closeReportConnections();
        }
        QSet<bool> windowUnattended;
        const QStringList windowStatements = statementsSince(beforeWindow, &windowUnattended);

        const qint64 beforeCommand = lastLogId();
        const Run run =
            command({"batch", "end-of-day", "--date", "03/15/2012", "--to", commandDir});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QSet<bool> commandUnattended;
        const QStringList commandStatements = statementsSince(beforeCommand, &commandUnattended);

        QVERIFY(!windowStatements.isEmpty());
        // The text of the statements must match one for one, while the flags differ: every window
        // statement is logged as attended and every command statement as unattended.
        QCOMPARE(commandStatements, windowStatements);
        QCOMPARE(windowUnattended, QSet<bool>{false});
        QCOMPARE(commandUnattended, QSet<bool>{true});

        // The files, in the order the command names them, against the window's.
        static const QRegularExpression made(R"(^\[\d+/13\] .*: (/.*\.pdf) \()",
                                             QRegularExpression::MultilineOption);
        // The command names each file on stderr as "[n/13] name: path (", so the captures give the
        // paths in the order they were made.
        QStringList commandFiles;
        for (auto it = made.globalMatch(run.err); it.hasNext();)
            commandFiles << it.next().captured(1);
        QCOMPARE(commandFiles.size(), 13);
        int withFigures = 0;
        // Window PDF i pairs with the command's i-th file; each command file must hold text and
        // the same money figures.
        for (int i = 0; i < 13; ++i) {
            const QString windowText =
                pdfText(work_.filePath("window/%1.pdf").arg(i, 2, 10, QChar('0')));
            const QString commandText = pdfText(commandFiles[i]);
            QVERIFY2(!commandText.trimmed().isEmpty(), qPrintable(commandFiles[i]));
            QCOMPARE(moneyFigures(commandText), moneyFigures(windowText));
            withFigures += moneyFigures(commandText).isEmpty() ? 0 : 1;
        }
        // Keeps the comparison from passing on empty reports: at least three reports must carry
        // figures.
        QVERIFY2(withFigures >= 3, "the fixture day should put figures in several reports");
    }

    // A report that fails is named, the rest are made, an older file of the
    // failed report is left as it was, and nothing half-written stays.
    void aFailureIsNamedAndTheOthersAreMade() {
        // The binary is copied into a private folder with every template except
        // DailyAdmissionLogbook.rpt, so exactly that one report fails. The copy relies on the
        // program reading templates from the REPORTS folder beside it.
        const QString bin = work_.filePath("bin");
        QDir().mkpath(bin + "/REPORTS");
        QVERIFY(QFile::copy(buildFolder() + "/pelmar-reports", bin + "/pelmar-reports"));
        QFile(bin + "/pelmar-reports").setPermissions(QFile::ExeOwner | QFile::ReadOwner);
        for (const QFileInfo& f : QDir(buildFolder() + "/REPORTS").entryInfoList({"*.rpt"}))
            if (f.fileName() != "DailyAdmissionLogbook.rpt")
                QVERIFY(QFile::copy(f.filePath(), bin + "/REPORTS/" + f.fileName()));
        const QString out = work_.filePath("partly");
        QDir().mkpath(out);
        // A file already carrying the failed report's name must survive byte for byte.
        const QString old = out + "/Daily Admission Logbook 2012-03-15.pdf";
        {
            QFile f(old);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("yesterday's file");
        }
        const Run run = command({"batch", "end-of-day", "--date", "03/15/2012", "--to", out},
                                bin + "/pelmar-reports");
        // Exit code 1 when some reports fail but the rest are made.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QRegularExpression(
                     "Admission  Log Book: FAILED: .*DailyAdmissionLogbook\\.rpt")),
                 qPrintable(run.err));
        QVERIFY2(run.err.contains("1 of 13 reports failed"), qPrintable(run.err));
        QFile f(old);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("yesterday's file"));
        // Hidden files are listed too, so a leftover dot-named temporary file would show. Twelve
        // made plus the old one gives 13.
        const QStringList files = QDir(out).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(files.size(), 13); // twelve made, the old one kept
        for (const QString& name : files)
            QVERIFY2(!name.startsWith('.'), qPrintable(name));
    }

    // Usage mistakes expect exit code 2; refusals at sign-in expect 1.
    void exitCodesAndMessages_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("noPasswordFile");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown batch")
            << QStringList{"batch", "end-of-week", "--date", "03/15/2012"} << false << 2
            << "Unknown batch \"end-of-week\"";
        QTest::newRow("bad date") << QStringList{"batch", "end-of-day", "--date", "2012-03-15"}
                                  << false << 2 << "MM/DD/YYYY";
        QTest::newRow("missing month")
            << QStringList{"batch", "after-eom"} << false << 2 << "needs --month";
        QTest::newRow("a password argument") << QStringList{"list", "--password", "x"} << false << 2
                                             << "never taken from the command line";
        QTest::newRow("no menu item")
            << QStringList{"report", "Weekly Report", "--date", "03/15/2012"} << false << 2
            << "No menu item is called";
        QTest::newRow("report without its value")
            << QStringList{"report", "Admission Logbook"} << false << 2 << "needs --date";
        QTest::newRow("no password found") << QStringList{"list"} << true << 1 << "~/.pgpass";
        QTest::newRow("not granted the module")
            << QStringList{"list", "--user", "outsider"} << false << 1
            << "has not been granted the Reports module";
    }

    void exitCodesAndMessages() {
        QFETCH(QStringList, args);
        QFETCH(bool, noPasswordFile);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QString passFile;
        // The outsider row gets its own pass file with the outsider's credentials; noPasswordFile
        // points at a path that is never created.
        if (args.contains("outsider")) {
            passFile = work_.filePath("outsider.pgpass");
            QVERIFY(TestDatabase::outsider().appendToPassFile(passFile));
        }
        if (noPasswordFile)
            passFile = work_.filePath("none");
        const Run run = command(args, {}, passFile);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QCOMPARE(run.exitCode, exitCode);
    }

    // Help, version and mistakes need neither a display nor a database.
    void withoutADisplay_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("out");
        QTest::addColumn<QStringList>("err");
        QTest::newRow("help") << QStringList{"--help"} << 0
                              << QStringList{"batch end-of-day", "batch before-eom",
                                             "batch after-eom",  "batch year-end",
                                             "report \"",        "list",
                                             "--version",        "--server",
                                             "--database",       "--user",
                                             "--to DIR",         "--output FILE",
                                             "--format",         "--print",
                                             "--paper",          "--copies",
                                             "--sides"}
                              << QStringList{};
        QTest::newRow("version") << QStringList{"--version"} << 0
                                 << QStringList{"pelmar-reports 0."} << QStringList{};
        QTest::newRow("a mistyped command")
            << QStringList{"bacth", "end-of-day", "--date", "03/15/2012"} << 2 << QStringList{}
            << QStringList{"Unknown command \"bacth\"", "Usage:", "batch end-of-day"};
        QTest::newRow("an unknown option") << QStringList{"--verbose"} << 2 << QStringList{}
                                           << QStringList{"Unknown option --verbose", "Usage:"};
        QTest::newRow("the window") << QStringList{"--server", "db"} << 1 << QStringList{}
                                    << QStringList{"needs a display", "Usage:"};
    }

    // "Aborted" or a connection failure on stderr would mean the program tried to start the window
    // or reach the database.
    void withoutADisplay() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QStringList, out);
        QFETCH(QStringList, err);
        const Run run = command(args);
        QVERIFY2(!run.err.contains("Aborted") && !run.err.contains("could not connect"),
                 qPrintable(run.err));
        QCOMPARE(run.exitCode, exitCode);
        for (const QString& text : out)
            QVERIFY2(run.out.contains(text), qPrintable(text + "\n--\n" + run.out));
        for (const QString& text : err)
            QVERIFY2(run.err.contains(text), qPrintable(text + "\n--\n" + run.err));
    }

    // Slips in a scheduled run's arguments stop it before anything runs: no
    // statement reaches the database and no file or folder is made.
    void slipsStopBeforeAnythingRuns_data() {
        // Each row is a mistake in a scheduled run's arguments with the exit code and message
        // expected: 2 for bad usage, 1 for a folder that cannot be made.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QStringList eod{"batch", "end-of-day", "--date", "03/15/2012"};
        const QStringList adm{"report", "Admission Logbook", "--date", "03/15/2012"};
        const QStringList income{"report", "Daily Income Report"};
        QTest::newRow("a date as a batch's folder")
            << eod + QStringList{"--to", "11/16/2026"} << 2 << "is a date where a folder";
        QTest::newRow("a short date as a batch's folder")
            << eod + QStringList{"--to", "11/16/26"} << 2 << "is a date where a folder";
        QTest::newRow("a date as a report's file")
            << adm + QStringList{"--output", "11/16/2026"} << 2 << "is a date where a folder";
        QTest::newRow("a period's end on a one-day report")
            << adm + QStringList{"--to", "03/16/2012"} << 2 << "not --to DATE";
        QTest::newRow("a month for a day's batch")
            << eod + QStringList{"--month", "03/2012"} << 2 << "takes --date, not --month";
        QTest::newRow("a year past the server's")
            << QStringList{"batch", "year-end", "--year", "2099"} << 2 << "after the server's date";
        QTest::newRow("a year past the server's, one report")
            << QStringList{"report", "Year End Apparatus Report", "--year", "9999"} << 2
            << "after the server's date";
        QTest::newRow("a day past the server's")
            << QStringList{"batch", "end-of-day", "--date", "12/31/2099"} << 2
            << "after the server's date";
        QTest::newRow("a month past the server's")
            << QStringList{"batch", "after-eom", "--month", "01/2099"} << 2
            << "after the server's date";
        QTest::newRow("a period ending past the server's")
            << income + QStringList{"--from", "03/01/2012", "--to", "03/01/2099"} << 2
            << "after the server's date";
        QTest::newRow("a day before 1900")
            << QStringList{"batch", "end-of-day", "--date", "12/31/1899"} << 2
            << "before 01/01/1900";
        QTest::newRow("a year before 1900")
            << QStringList{"batch", "year-end", "--year", "1899"} << 2 << "from 1900";
        QTest::newRow("a period that runs backwards")
            << income + QStringList{"--from", "03/15/2012", "--to", "03/01/2012"} << 2
            << "ends before it starts";
        QTest::newRow("the revenue codes' window") << QStringList{"report", "Miscellaneous Reports"}
                                                   << 2 << "cannot be run from the command";
        QTest::newRow("paper without a print")
            << adm + QStringList{"--paper", "A4"} << 2 << "go with --print";
        QTest::newRow("copies out of range")
            << adm + QStringList{"--print", "--copies", "0"} << 2 << "from 1 to 99";
        QTest::newRow("sides unknown")
            << adm + QStringList{"--print", "--sides", "both"} << 2 << "is one of one, two";
        QTest::newRow("a folder that cannot be made")
            << eod + QStringList{"--to", "/proc/pelmar/out"} << 1
            << "cannot be created; nothing was made";
    }

    // Runs in an empty temporary folder, so any file or folder made relative to it would show. The
    // run must give the message once, no FAILED lines, no statement beyond those the sign-in
    // itself logs, no opens and an empty folder.
    void slipsStopBeforeAnythingRuns() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QTemporaryDir here;
        const qint64 before = lastLogId();
        const Run run = command(args, {}, {}, here.path());
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QCOMPARE(run.exitCode, exitCode);
        // Said once, not once per report.
        QCOMPARE(run.err.count(message), 1);
        QVERIFY2(!run.err.contains("FAILED"), qPrintable(run.err));
        // At most the sign-in's own reading of the hospital's record.
        QSet<bool> unattended;
        for (const QString& statement : statementsSince(before, &unattended))
            QVERIFY2(signInStatements().contains(statement), qPrintable(statement));
        QCOMPARE(opensSince(before), 0);
        QCOMPARE(
            QDir(here.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{});
    }

    // The miscellaneous windows, which run nothing without a choice made in them, must not be
    // offered, while a year run shows its --year argument.
    void listOffersOnlyWhatRuns() {
        const Run run = command({"list"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        for (const char* none : {"Miscellaneous Reports\t", "Monthly Miscellaneous Report\t",
                                 "Year End Miscellaneous Report\t"})
            QVERIFY2(!run.out.contains(none), qPrintable(run.out));
        QVERIFY2(run.out.contains("Year End Apparatus Report\t--year YYYY"), qPrintable(run.out));
    }

    // Writes xlsx to a path under a folder that does not exist yet, so the command must create it;
    // list then shows each kind of argument: date, period and year.
    void reportAndList() {
        const QString file = work_.filePath("one/admissions.xlsx");
        Run run = command({"report", "Admission Logbook", "--date", "03/15/2012", "--format",
                           "xlsx", "--to", file});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY(QFileInfo(file).size() > 0);
        run = command({"list"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains("Admission Logbook\t--date MM/DD/YYYY"), qPrintable(run.out));
        QVERIFY2(run.out.contains("Daily Income Report\t--from DATE --to DATE"),
                 qPrintable(run.out));
        QVERIFY2(run.out.contains("batch year-end\t--year YYYY"), qPrintable(run.out));
    }
};

// QTEST_MAIN creates the QApplication that the window test needs.
QTEST_MAIN(CommandTest)
#include "tst_command.moc"
