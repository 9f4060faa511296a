// Times the engine on the benchmark report: open (query and fill), first
// page on screen, full layout, a search that finds nothing in the viewer,
// PDF, .xls and .xlsx export from the viewer (and writing the same pages
// laid out and held, for comparison), printing to a PDF
// file and to a CUPS queue (both the engine's PDF; the queue when scripts/bench
// could start one, else -1), painting every page through Qt's PDF print engine
// (how printing went before), and the process's peak memory.  The database
// comes from PELMAR_TEST_* as the tests use it (scripts/bench starts one).
//   bench_engine                        5,000, 50,000 and 200,000 rows, each in its own
//                                       process, with the ReportLab peer beside each
//   bench_engine ROWS OUTPUT_FOLDER     one row count

#include "BenchTable.h"
#include "engine/Document.h"
#include "engine/Exporters.h"
#include "engine/Layout.h"
#include "engine/Report.h"
#include "engine/ReportViewer.h"
#include "platform/SessionContext.h"
#include "reporting/ReportRoutines.h"
#include "reporting/ReportRows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <cups/cups.h>
#include <malloc.h>

using namespace pelmar;

static QMap<QString, double> figures(const QString& line) {
    QMap<QString, double> out;
    for (const QString& kv : line.split(' ', Qt::SkipEmptyParts))
        if (kv.contains('='))
            out.insert(kv.section('=', 0, 0), kv.section('=', 1).toDouble());
    return out;
}

// Each row count in a process of its own, so each peak is its own.
static int runAll(const char* self) {
    QTemporaryDir dir;
    const bool peer = QProcess::execute("/usr/bin/python3", {"-c", "import reportlab"}) == 0;
    for (int rows : {5000, 50000, 200000}) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QString::fromLocal8Bit(self), {QString::number(rows), dir.path()});
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            fprintf(stderr, "the run of %d rows failed\n", rows);
            return 1;
        }
        const QString ours = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        printf("%s\n", qPrintable(ours));
        {
            const auto o = figures(ours);
            printf("  print to a PDF file / PDF export = %.2f; print to the queue / PDF export = "
                   "%.2f; painting / PDF export = %.2f; .xlsx / .xls = %.2f; viewer's PDF export "
                   "/ writing held pages = %.2f\n",
                   o.value("print_pdf") / o.value("pdf"), o.value("print_queue") / o.value("pdf"),
                   o.value("print_paint") / o.value("pdf"), o.value("xlsx") / o.value("xls"),
                   o.value("pdf") / o.value("pdf_held"));
        }
        if (!peer) {
            printf("  (python3-reportlab is not installed: no peer figures)\n");
            continue;
        }
        QProcess r;
        r.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        r.start("/usr/bin/python3", {QStringLiteral(PELMAR_BENCH_DIR "/peer_reportlab.py"),
                                     dir.filePath("rows.tsv"), dir.filePath("peer.pdf")});
        r.waitForFinished(-1);
        const QString theirs = QString::fromUtf8(r.readAllStandardOutput()).trimmed();
        const auto o = figures(ours), t = figures(theirs);
        // Our PDF path is layout and writing; the peer's is its whole build.
        const double mine = o.value("layout") + o.value("pdf");
        printf("  %s\n  PDF ours/peer = %.3f (%.1f times faster); peak memory ours/peer = %.2f\n",
               qPrintable(theirs), mine / t.value("pdf"), t.value("pdf") / mine,
               o.value("peak_mb") / t.value("peak_mb"));
        fflush(stdout);
    }
    return 0;
}

int main(int argc, char** argv) {
    // Before anything asks for printers: only the private server's queue.
    if (!qEnvironmentVariableIsEmpty("PELMAR_TEST_CUPS_SERVER"))
        qputenv("CUPS_SERVER", qgetenv("PELMAR_TEST_CUPS_SERVER"));
    QApplication app(argc, argv);
    if (argc < 3)
        return runAll(argv[0]);
    const int rows = atoi(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    prepare(rows);
    setLogOnSource([] {
        return LogOnValues{env("PELMAR_TEST_HOST"), env("PELMAR_TEST_PORT").toInt(),
                           env("PELMAR_TEST_DB"), env("PELMAR_TEST_USER"),
                           env("PELMAR_TEST_PASSWORD")};
    });
    session().CompanyName = "St. Brigid's Test Hospital";
    const QString templ = QStringLiteral(PELMAR_BENCH_DIR "/bench.rpt");
    QElapsedTimer t;

    // Open: template, binding, query and fill.
    t.start();
    OpenReport(templ, "Reports", {"Charges by Department"});
    auto report = session().CurrentReport;
    report->fill();
    const double open = t.nsecsElapsed() / 1e9;

    // Layout alone, from rows already read.
    double layout = 0;
    {
        engine::FilledReport filled = report->fill();
        t.start();
        auto alone = engine::layoutAll(filled);
        layout = t.nsecsElapsed() / 1e9;
    }

    // The peak from here on is the program's own: one report in a viewer,
    // printed and exported.
    malloc_trim(0);
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();

    // First page on screen: the viewer runs the query again and paints page 1,
    // then lays out the rest; the exports and prints are made from it.
    engine::ReportViewer viewer;
    viewer.resize(1000, 800);
    viewer.SetReportSource(report);
    viewer.show();
    t.start();
    viewer.ViewReport();
    viewer.grab();
    const double first = t.nsecsElapsed() / 1e9;
    viewer.finishLayout();
    const double viewerTotal = t.nsecsElapsed() / 1e9;
    t.start();
    if (viewer.findText("no such text"))
        qFatal("found what is not there");
    const double find = t.nsecsElapsed() / 1e9;
    // Exports and prints from the viewer, as its buttons make them.
    t.start();
    report->exportTo(out + "/bench.pdf", engine::FormatPdf);
    const double pdf = t.nsecsElapsed() / 1e9;
    t.start();
    report->exportTo(out + "/bench.xls", engine::FormatExcel);
    const double xls = t.nsecsElapsed() / 1e9;
    t.start();
    report->exportTo(out + "/bench.xlsx", engine::FormatExcelXlsx);
    const double xlsx = t.nsecsElapsed() / 1e9;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(out + "/printed.pdf");
    report->setPrinter(&printer);
    t.start();
    report->PrintReport(false);
    const double print = t.nsecsElapsed() / 1e9;
    // A print to a real queue (the private CUPS server scripts/bench starts):
    // until the server holds the job, which is what the program waits for.
    double queue = -1;
    if (!env("PELMAR_TEST_CUPS_SERVER").isEmpty()) {
        QPrinter queued(QPrinter::HighResolution);
        queued.setPrinterName(env("PELMAR_TEST_PRINTER"));
        report->setPrinter(&queued);
        t.start();
        report->PrintReport(false);
        queue = t.nsecsElapsed() / 1e9;
        // The queue is stopped (scripts/bench): its filters would only load the machine.
        cupsCancelJob2(CUPS_HTTP_DEFAULT, env("PELMAR_TEST_PRINTER").toUtf8().constData(),
                       CUPS_JOBID_ALL, 1);
    }
    report->setPrinter(nullptr);
    // What a printer gets: every page painted through the PDF print engine
    // that feeds a CUPS queue.
    const double peakBeforePaint = peakKb() / 1024.0;
    // Painting needs every page laid out and held.
    auto doc = engine::layoutAll(report->fill());
    t.start();
    engine::writePdf(*doc, out + "/held.pdf", report->title());
    const double pdfHeld = t.nsecsElapsed() / 1e9;
    double paint = 0;
    {
        QPdfWriter writer(out + "/painted.pdf");
        writer.setPageSize(QPageSize(QSizeF(doc->pageWidth, doc->pageHeight), QPageSize::Point));
        writer.setPageMargins(QMarginsF());
        writer.setResolution(1200);
        t.start();
        QPainter painter(&writer);
        for (int i = 0; i < doc->pageCount(); ++i) {
            if (i)
                writer.newPage();
            painter.save();
            painter.scale(1200 / 72.0, 1200 / 72.0);
            engine::paintPage(painter, *doc, i);
            painter.restore();
        }
        painter.end();
        paint = t.nsecsElapsed() / 1e9;
    }

    printf("rows=%d pages=%d open=%.3f first_page=%.3f viewer_all=%.3f layout=%.3f find=%.3f "
           "pdf=%.3f pdf_held=%.3f xls=%.3f xlsx=%.3f "
           "print_pdf=%.3f print_queue=%.3f print_paint=%.3f peak_mb=%.1f "
           "peak_mb_with_painting=%.1f\n",
           rows, doc->pageCount(), open, first, viewerTotal, layout, find, pdf, pdfHeld, xls, xlsx,
           print, queue, paint, peakBeforePaint, peakKb() / 1024.0);
    // Rows for the peer, outside the timings.
    QFile csv(out + "/rows.tsv");
    if (csv.open(QIODevice::WriteOnly)) {
        QByteArray b;
        QList<QVariantList> read;
        const auto table = report->fill().table;
        for (size_t at = 0; at < table->batchCount(); ++at) {
            const auto batch = table->batch(at);
            for (int i = 0; i < batch->rowCount(); ++i) {
                read << QVariantList();
                batch->read(i, read.back());
            }
        }
        for (const QVariantList& r : read) {
            QStringList cells;
            for (const QVariant& v : r)
                cells << (v.typeId() == QMetaType::QDate ? v.toDate().toString("MM/dd/yyyy")
                                                         : v.toString());
            b += cells.join('\t').toUtf8() + '\n';
        }
        csv.write(b);
    }
    closeReportConnections();
    return 0;
}
