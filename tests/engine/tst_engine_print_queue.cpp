// A print reaches a real CUPS queue (scripts/lib/cups.sh) as the pages asked
// for, as many times as asked, in the order asked, on the paper chosen; a queue that refuses the
// job is named in the message, not passed over in silence.

#include "EngineFixture.h"
#include "EngineTables.h"
#include "PrintedJobs.h"
#include "SkipOrFail.h"
#include "engine/Document.h"
#include "engine/Report.h"
#include "platform/Error.h"
#include "platform/SessionContext.h"
#include "reporting/ReportPrinter.h"

#include <QPrinter>
#include <QRegularExpression>
#include <QtTest>
#include <cups/cups.h>

using namespace pelmar;
using namespace pelmar::engine;
using namespace pelmar::test;

namespace {

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return QStringLiteral("<%1 did not finish>").arg(program);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// The report's page number on each page of a printed PDF, in order.
QList<int> pageNumbers(const QString& file) {
    const QString info = run("pdfinfo", {file});
    const int pages = QRegularExpression("Pages:\\s+(\\d+)").match(info).captured(1).toInt();
    QList<int> numbers;
    for (int i = 1; i <= pages; ++i) {
        const QString text = run("pdftotext", {"-f", QString::number(i), "-l", QString::number(i),
                                               "-layout", file, "-"});
        numbers << QRegularExpression("Page (\\d+) of").match(text).captured(1).toInt();
    }
    return numbers;
}

QString testServer() {
    return qEnvironmentVariable("PELMAR_TEST_CUPS_SERVER");
}

// Runs a CUPS administration command on the test server; its exit code.
int admin(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, QStringList{"-h", testServer()} + args);
    return p.waitForFinished(30000) ? p.exitCode() : -1;
}

// An attribute of the newest job of a queue, as the server recorded it.
QString newestJobAttribute(const QString& queue, const char* name) {
    return jobAttribute(newestJob(queue), name);
}

} // namespace

class PrintQueueTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TableRowsInUse> tables_;

    std::shared_ptr<Report> openSeries() {
        session().CompanyName = QStringLiteral("St. Brigid's Test Hospital");
        OpenReport(engineTemplates() + "/series.rpt", "Reports", {"300", "50"});
        return session().CurrentReport;
    }

private slots:
    void initTestCase() {
        if (testServer().isEmpty())
            pelmar::test::skipOrFail(
                QStringLiteral("no private CUPS server (run through scripts/test as root)"));
        // Before anything asks for printers: this process sees the test server only.
        qputenv("CUPS_SERVER", testServer().toLocal8Bit());
        tables_ = startOnEngineTables();
        reportPrinter().setOutputFileName({});
        reportPrinter().setPrinterName(qEnvironmentVariable("PELMAR_TEST_PRINTER"));
    }

    // CUPS-PDF makes collated copies itself and leaves uncollated ones to the
    // printer (one set of pages comes out); the job carries both choices.
    void pagesCopiesAndCollation_data() {
        QTest::addColumn<bool>("collated");
        QTest::addColumn<QString>("handling");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<int>("paper"); // the Page Setup choice
        QTest::addColumn<QString>("media");
        QTest::newRow("collated") << true << "separate-documents-collated-copies"
                                  << QList<int>{2, 3, 2, 3} << int(QPageSize::A4) << "a4";
        QTest::newRow("uncollated") << false << "separate-documents-uncollated-copies"
                                    << QList<int>{2, 3} << int(QPageSize::Letter) << "letter";
    }
    void pagesCopiesAndCollation() {
        QFETCH(bool, collated);
        QFETCH(QString, handling);
        QFETCH(QList<int>, pages);
        QFETCH(int, paper);
        QFETCH(QString, media);
        auto report = openSeries();
        QVERIFY(report->document()->pageCount() >= 3);
        clearPrintedJobs();
        const QStringList before = printedJobs();
        reportPrinter().setPageSize(QPageSize(QPageSize::PageSizeId(paper)));
        try {
            report->PrintReport(false, 2, collated, 2, 3);
        } catch (const Error& e) {
            QFAIL(qPrintable(e.description()));
        }
        const QString queue = qEnvironmentVariable("PELMAR_TEST_PRINTER");
        QCOMPARE(newestJobAttribute(queue, "copies"), QStringLiteral("2"));
        QCOMPARE(newestJobAttribute(queue, "multiple-document-handling"), handling);
        QCOMPARE(newestJobAttribute(queue, "job-name"), report->displayName());
        const QString jobMedia = newestJobAttribute(queue, "media");
        QVERIFY2(jobMedia.contains(media, Qt::CaseInsensitive), qPrintable(jobMedia));
        const QString file = nextPrintedJob(before);
        QVERIFY2(!file.isEmpty(), "nothing came out of the queue");
        QCOMPARE(pageNumbers(file), pages);
    }

    // A queue that takes no jobs: the print fails with its name and CUPS's reason.
    void refusingQueueIsNamed() {
        const QString queue =
            QStringLiteral("pelmar-refusing-%1").arg(QCoreApplication::applicationPid());
        // Added and at once set to reject jobs; CUPS-PDF never sees it.
        QCOMPARE(admin("lpadmin", {"-p", queue, "-E", "-v", "cups-pdf:/" + queue, "-P",
                                   "/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd"}),
                 0);
        QCOMPARE(admin("cupsreject", {queue}), 0);
        auto report = openSeries();
        QPrinter& printer = reportPrinter();
        printer.setPrinterName(queue);
        QString message;
        try {
            report->PrintReport(false);
        } catch (const Error& e) {
            message = e.description();
        }
        printer.setPrinterName(qEnvironmentVariable("PELMAR_TEST_PRINTER"));
        admin("lpadmin", {"-x", queue});
        QVERIFY2(message.contains(
                     QStringLiteral("The printer \"%1\" could not start printing").arg(queue)),
                 qPrintable(message));
    }
};

QTEST_MAIN(PrintQueueTest)
#include "tst_engine_print_queue.moc"
