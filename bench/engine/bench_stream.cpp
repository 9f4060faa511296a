// One output of the benchmark report in a process of its own, so its time
// and its peak memory are its own: the viewer's first page on screen, a PDF
// export, an .xls export or a print to a PDF file, each from the query on;
// and the whole report in the viewer, its last page shown, then its middle.  scripts/bench runs it
// at three sizes; bench/engine/stream.sh runs it beside another build.
//   bench_stream                     every output at 50,000 and 200,000 rows
//   bench_stream MODE ROWS FOLDER    first | view | pdf | xls | print

#include "BenchTable.h"
#include "platform/Error.h"
#include "platform/SessionContext.h"
#include "platform/engine/Report.h"
#include "platform/engine/ReportViewer.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/StatementLayer.h"
#include "reporting/ReportRoutines.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

using namespace pelmar;

static int runOne(const QString& mode, int rows, const QString& folder) {
    prepare(rows);
    QSqlDatabase::removeDatabase("bench-admin");
    setLogOnSource([] {
        return LogOnValues{env("PELMAR_TEST_HOST"), env("PELMAR_TEST_PORT").toInt(),
                           env("PELMAR_TEST_DB"), env("PELMAR_TEST_USER"),
                           env("PELMAR_TEST_PASSWORD")};
    });
    session().CompanyName = "St. Brigid's Test Hospital";
    OpenReport(QStringLiteral(PELMAR_BENCH_DIR "/bench.rpt"), "Reports", {"Charges by Department"});
    auto report = session().CurrentReport;
    report->logOn();
    const double before = peakKb() / 1024.0;
    QElapsedTimer t;
    t.start();
    if (mode == "first") {
        engine::ReportViewer viewer;
        viewer.resize(1000, 800);
        viewer.SetReportSource(report);
        viewer.show();
        viewer.ViewReport();
        viewer.grab();
    } else if (mode == "view") {
        engine::ReportViewer viewer;
        viewer.resize(1000, 800);
        viewer.SetReportSource(report);
        viewer.show();
        viewer.ViewReport();
        viewer.finishLayout();
        viewer.lastPage();
        viewer.grab();
        viewer.goToPage(viewer.pageCount() / 2);
        viewer.grab();
    } else if (mode == "pdf") {
        report->exportTo(folder + "/stream.pdf", engine::FormatPdf);
    } else if (mode == "xls") {
        report->exportTo(folder + "/stream.xls", engine::FormatExcel);
    } else if (mode == "print") {
        QPrinter printer;
        printer.setOutputFileName(folder + "/print.pdf");
        report->setPrinter(&printer);
        report->PrintReport(false);
    } else {
        fprintf(stderr, "unknown mode %s\n", qPrintable(mode));
        return 2;
    }
    const double seconds = t.nsecsElapsed() / 1e9;
    printf("%s rows=%d seconds=%.3f peak_mb=%.1f start_mb=%.1f\n", qPrintable(mode), rows, seconds,
           peakKb() / 1024.0, before);
    engine::closeEngineConnections();
    return 0;
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc >= 4)
        return runOne(QString::fromLocal8Bit(argv[1]), atoi(argv[2]),
                      QString::fromLocal8Bit(argv[3]));
    QTemporaryDir dir;
    for (int rows : {50000, 200000})
        for (const char* mode : {"first", "view", "pdf", "xls", "print"}) {
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedChannels);
            p.start(QString::fromLocal8Bit(argv[0]),
                    {QString::fromLatin1(mode), QString::number(rows), dir.path()});
            if (!p.waitForFinished(-1) || p.exitCode() != 0)
                return 1;
        }
    return 0;
}
