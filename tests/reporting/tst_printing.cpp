// Printing to a real queue: a private CUPS server with a CUPS-PDF queue
// (scripts/lib/cups.sh).  A report printed from the viewer's Print button and
// one printed by the scheduled command both come out of the queue as PDFs
// that hold the report's text.

#include "ExternalTools.h"
#include "PrintedJobs.h"
#include "SkipOrFail.h"
#include "TestDatabase.h"
#include "engine/Report.h"
#include "engine/ReportViewer.h"
#include "platform/Error.h"
#include "platform/SessionContext.h"
#include "platform/lookup/CodeSearch.h"
#include "platform/lookup/PatientSearch.h"
#include "platform/user/UserSession.h"
#include "reporting/ReportRoutines.h"
#include "reporting/ReportViewerWindows.h"
#include "startup/Main.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <cups/cups.h>

using namespace pelmar;
using namespace pelmar::test;

namespace {

// The text of the next PDF out of the queue.
QString nextPrinted(const QStringList& before) {
    // If nextPrintedJob finds no new file, this returns an empty string without calling pdfText,
    // so callers test isEmpty.
    const QString file = nextPrintedJob(before);
    return file.isEmpty() ? QString() : pdfText(file);
}

} // namespace

// initTestCase signs in and builds expected_ from a PDF export of the report. Both print tests
// then require the first six non-empty lines of expected_ to appear in the queue's PDF, with
// whitespace collapsed on both sides.
class PrintingTest : public QObject {
    Q_OBJECT
    QTemporaryDir work_;
    Startup startup_;
    QString expected_; // the report's text, as its own PDF export shows it

    // OpenReport leaves the report in session().CurrentReport, which initTestCase then exports.
    void openAdmissionLogbook() {
        OpenReport(session().ReportsFolder + "\\DailyAdmissionLogbook.rpt", "Reports",
                   {"03/15/2012"});
    }

private slots:
    void initTestCase() {
        if (!TestDatabase::available() || qEnvironmentVariableIsEmpty("PELMAR_TEST_CUPS_SERVER"))
            pelmar::test::skipOrFail(QStringLiteral(
                "no test database or private CUPS server (run through scripts/test as root)"));
        // Before anything asks for printers: this process sees the test server only.
        qputenv("CUPS_SERVER", qgetenv("PELMAR_TEST_CUPS_SERVER"));
        // The C locale makes date text independent of the host.
        QLocale::setDefault(QLocale::c());
        const TestDatabase m = TestDatabase::member();
        createSessionComponents(startup_);
        try {
            // Sign-in failures arrive as Error, and their description becomes the failure message.
            startup_.user->signIn({m.host, m.port, m.database, m.user, m.password});
            QVERIFY(prepareSession(startup_));
        } catch (const Error& e) {
            QFAIL(qPrintable(e.description()));
        }
        session().ReportsFolder = buildFolder() + "\\REPORTS";
        openAdmissionLogbook();
        session().CurrentReport->exportTo(work_.filePath("expected.pdf"), engine::FormatPdf);
        expected_ = pdfText(work_.filePath("expected.pdf"));
        // This confirms the export has real text, so later comparisons are not made against an
        // empty string.
        QVERIFY2(expected_.contains("Admission"), qPrintable(expected_));
    }

    void fromTheViewer() {
        // The queue is cleared and then listed, so the job this test causes is the next one that
        // appears.
        clearPrintedJobs();
        const QStringList before = printedJobs();
        openAdmissionLogbook();
        ShowReport(false, "Daily Admission Logbook", false, false);
        FrmReportViewer* window = nullptr;
        // The last report viewer among the top-level windows is used, and its Print button is
        // found by accessible name.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* v = qobject_cast<FrmReportViewer*>(w))
                window = v;
        QVERIFY(window);
        QToolButton* print = nullptr;
        for (QToolButton* b : window->findChildren<QToolButton*>())
            if (b->accessibleName() == "Print")
                print = b;
        QVERIFY(print);
        QTest::mouseClick(print, Qt::LeftButton);
        const QString text = nextPrinted(before);
        window->close();
        QVERIFY2(!text.isEmpty(), "nothing came out of the queue");
        for (const QString& line : expected_.split('\n', Qt::SkipEmptyParts).mid(0, 6))
            QVERIFY2(text.simplified().contains(line.simplified()),
                     qPrintable(line + "\n--\n" + text));
    }

    void fromTheCommand() {
        const TestDatabase m = TestDatabase::member();
        // The password goes into a pass file named by PGPASSFILE, so the child process signs in
        // without a password on its command line.
        QVERIFY(m.appendToPassFile(work_.filePath("pgpass")));
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("PGPASSFILE", work_.filePath("pgpass"));
        // The child gets the test CUPS server explicitly rather than relying on this process's own
        // setting.
        env.insert("CUPS_SERVER", qEnvironmentVariable("PELMAR_TEST_CUPS_SERVER"));
        const QStringList common{"--server",   QStringLiteral("%1:%2").arg(m.host).arg(m.port),
                                 "--database", m.database,
                                 "--user",     m.user};

        // A queue that does not exist is named, and nothing is printed.
        QProcess wrong;
        wrong.setProcessEnvironment(env);
        wrong.start(buildFolder() + "/pelmar-reports",
                    QStringList{"report", "Admission Logbook", "--date", "03/15/2012", "--print",
                                "nosuchqueue"} +
                        common);
        // Each command run gets up to 120 seconds, and a refusal exits with code 1.
        QVERIFY(wrong.waitForFinished(120000));
        QCOMPARE(wrong.exitCode(), 1);
        QVERIFY(QString::fromLocal8Bit(wrong.readAllStandardError())
                    .contains("There is no printer queue \"nosuchqueue\""));

        // The clear and the listing come after the refused run, so nextPrinted later finds the
        // two-copy job.
        clearPrintedJobs();
        const QStringList before = printedJobs();
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(buildFolder() + "/pelmar-reports",
                QStringList{"report", "Admission Logbook", "--date", "03/15/2012", "--print",
                            qEnvironmentVariable("PELMAR_TEST_PRINTER"), "--paper", "a5",
                            "--copies", "2", "--sides", "one"} +
                    common);
        QVERIFY(p.waitForFinished(120000));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(p.exitCode() == 0, qPrintable(err));
        // The success line names the queue's job, which has the paper, copies and sides asked.
        const QRegularExpressionMatch job =
            QRegularExpression(QStringLiteral("Admission Logbook: %1 job (\\d+) ")
                                   .arg(qEnvironmentVariable("PELMAR_TEST_PRINTER")))
                .match(err);
        QVERIFY2(job.hasMatch(), qPrintable(err));
        // The job number taken from the success line is used to query that job's media, copies and
        // sides.
        const int id = job.captured(1).toInt();
        QVERIFY(id > 0);
        QVERIFY2(jobAttribute(id, "media").contains("a5", Qt::CaseInsensitive),
                 qPrintable(jobAttribute(id, "media")));
        QCOMPARE(jobAttribute(id, "copies"), QStringLiteral("2"));
        QCOMPARE(jobAttribute(id, "sides"), QStringLiteral("one-sided"));

        // The PDF queue prints on one side: two sides asked are refused, not dropped.
        const int lastJob = newestJob();
        QProcess twoSided;
        twoSided.setProcessEnvironment(env);
        twoSided.start(buildFolder() + "/pelmar-reports",
                       QStringList{"report", "Admission Logbook", "--date", "03/15/2012", "--print",
                                   qEnvironmentVariable("PELMAR_TEST_PRINTER"), "--sides", "two"} +
                           common);
        QVERIFY(twoSided.waitForFinished(120000));
        QCOMPARE(twoSided.exitCode(), 1);
        QVERIFY(QString::fromLocal8Bit(twoSided.readAllStandardError())
                    .contains("prints on one side only"));
        QCOMPARE(newestJob(), lastJob);
        // This reads the A5 two-copy job from earlier, since the before list was taken ahead of
        // it.
        const QString text = nextPrinted(before);
        QVERIFY2(!text.isEmpty(), "nothing came out of the queue");
        for (const QString& line : expected_.split('\n', Qt::SkipEmptyParts).mid(0, 6))
            QVERIFY2(text.simplified().contains(line.simplified()),
                     qPrintable(line + "\n--\n" + text));
    }
};

QTEST_MAIN(PrintingTest)
#include "tst_printing.moc"
