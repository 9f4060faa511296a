// One output of the benchmark report in a process of its own, so its time
// and its peak memory are its own: the viewer's first page on screen, a PDF
// export, an .xls export or a print to a PDF file, each from the query on;
// and the whole report in the viewer, its last page shown, then its middle.  scripts/bench runs it
// at three sizes; bench/engine/stream.sh runs it beside another build.
// Three more figures set the engine beside what it cannot go below:
//   floor       a PDF export from the query, then its floor: COPY of the
//               query, a bare loop formatting every cell, and deflating and
//               writing the PDF's own streams (their uncompressed bytes)
//   viewexport  the viewer's whole report exported as PDF, against writing
//               the same pages laid out and held
//   find        a search that finds nothing, in the viewer's finished report
//               and in one just opened (its layout still running)
//   bench_stream                     every output at 50,000 and 200,000 rows
//   bench_stream MODE ROWS FOLDER    first | view | pdf | xls | print | floor | viewexport | find

#include "BenchTable.h"
#include "engine/Document.h"
#include "engine/Exporters.h"
#include "engine/Layout.h"
#include "engine/Report.h"
#include "engine/ReportViewer.h"
#include "platform/Error.h"
#include "platform/SessionContext.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/StatementLayer.h"
#include "reporting/ReportRoutines.h"
#include "reporting/ReportRows.h"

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
#include <ctime>
#include <libpq-fe.h>
#include <zlib.h>

using namespace pelmar;

namespace {

double since(const QElapsedTimer& t) {
    return t.nsecsElapsed() / 1e9;
}

// The process's CPU seconds so far (its threads together): beside the
// seconds, a figure a loaded machine disturbs less.
double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// COPY of the report's own query to the client, every byte read.
double copySeconds(const QString& sql) {
    const QByteArray host = env("PELMAR_TEST_HOST").toUtf8(),
                     port = env("PELMAR_TEST_PORT").toUtf8(), db = env("PELMAR_TEST_DB").toUtf8(),
                     user = env("PELMAR_TEST_USER").toUtf8(),
                     password = env("PELMAR_TEST_PASSWORD").toUtf8();
    const char* keys[] = {"host", "port", "dbname", "user", "password", nullptr};
    const char* values[] = {host.constData(), port.constData(),     db.constData(),
                            user.constData(), password.constData(), nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 0);
    if (PQstatus(conn) != CONNECTION_OK)
        qFatal("cannot connect for COPY: %s", PQerrorMessage(conn));
    QElapsedTimer t;
    t.start();
    PGresult* r = PQexec(conn, ("COPY (" + sql + ") TO STDOUT").toUtf8().constData());
    if (PQresultStatus(r) != PGRES_COPY_OUT)
        qFatal("COPY failed: %s", PQerrorMessage(conn));
    PQclear(r);
    char* row = nullptr;
    qint64 bytes = 0;
    int n = 0;
    while ((n = PQgetCopyData(conn, &row, 0)) > 0) {
        bytes += n;
        PQfreemem(row);
    }
    while ((r = PQgetResult(conn)))
        PQclear(r);
    const double seconds = since(t);
    PQfinish(conn);
    return bytes > 0 ? seconds : -1;
}

// Two decimals with thousands separators, or none: by hand, as tight as a
// formatting loop gets.
void figure(QByteArray& out, double v, int decimals) {
    char buf[40];
    char* const e = buf + sizeof buf;
    char* p = e;
    const long long scaled = llround(std::fabs(v) * (decimals ? 100 : 1));
    unsigned long long a = (unsigned long long)scaled;
    if (decimals) {
        *--p = char('0' + a % 10);
        a /= 10;
        *--p = char('0' + a % 10);
        a /= 10;
        *--p = '.';
    }
    int digits = 0;
    do {
        if (digits && digits % 3 == 0)
            *--p = ',';
        *--p = char('0' + a % 10);
        a /= 10;
        ++digits;
    } while (a);
    if (v < 0)
        *--p = '-';
    out.append(p, e - p);
}

// Every cell of the rows formatted as the report shows it, into one buffer.
double formatSeconds(const RowTable& table) {
    QByteArray out;
    out.reserve(1 << 20);
    qint64 bytes = 0;
    QElapsedTimer t;
    t.start();
    for (size_t b = 0; b < table.batchCount(); ++b) {
        const auto batch = table.batch(b);
        for (int r = 0; r < batch->rowCount(); ++r) {
            for (int c = 0; c < batch->columnCount(); ++c) {
                const QVariant v = batch->value(r, c);
                switch (v.typeId()) {
                case QMetaType::QString:
                    out += v.toString().toUtf8();
                    break;
                case QMetaType::QDate: {
                    const QDate d = v.toDate();
                    char buf[16];
                    out.append(buf, snprintf(buf, sizeof buf, "%02d/%02d/%04d", d.month(), d.day(),
                                             d.year()));
                    break;
                }
                case QMetaType::Double:
                    figure(out, v.toDouble(), 2);
                    break;
                default:
                    figure(out, v.toDouble(), 0);
                }
                out += ' ';
            }
            if (out.size() > (1 << 20)) {
                bytes += out.size();
                out.clear();
            }
        }
    }
    bytes += out.size();
    return bytes > 0 ? since(t) : -1;
}

// The uncompressed bytes of each deflated stream of a PDF.
QList<QByteArray> pdfStreams(const QByteArray& pdf) {
    QList<QByteArray> out;
    for (qsizetype at = pdf.indexOf("stream\n"); at >= 0; at = pdf.indexOf("stream\n", at)) {
        at += 7;
        const qsizetype end = pdf.indexOf("\nendstream", at);
        if (end < 0)
            break;
        z_stream z{};
        inflateInit(&z);
        QByteArray data(qsizetype(1) << 16, Qt::Uninitialized);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pdf.constData() + at));
        z.avail_in = uInt(end - at);
        qsizetype have = 0;
        for (;;) {
            if (have == data.size())
                data.resize(data.size() * 2);
            z.next_out = reinterpret_cast<Bytef*>(data.data() + have);
            z.avail_out = uInt(data.size() - have);
            const int rc = inflate(&z, Z_NO_FLUSH);
            have = data.size() - z.avail_out;
            if (rc != Z_OK)
                break;
        }
        inflateEnd(&z);
        data.resize(have);
        out << data;
        at = end + 10;
    }
    return out;
}

// Deflating those bytes as the writer does (level 1) and writing them.
double deflateSeconds(const QList<QByteArray>& streams, const QString& file) {
    QFile f(file);
    QElapsedTimer t;
    t.start();
    if (!f.open(QIODevice::WriteOnly))
        return -1;
    QByteArray out;
    for (const QByteArray& s : streams) {
        uLongf size = compressBound(uLong(s.size()));
        const qsizetype at = out.size();
        out.resize(at + qsizetype(size));
        compress2(reinterpret_cast<Bytef*>(out.data() + at), &size,
                  reinterpret_cast<const Bytef*>(s.constData()), uLong(s.size()), 1);
        out.resize(at + qsizetype(size));
        if (out.size() > (1 << 20)) {
            f.write(out);
            out.clear();
        }
    }
    f.write(out);
    f.close();
    return since(t);
}

} // namespace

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
    const double cpuAtStart = cpuSeconds();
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
    } else if (mode == "floor") {
        report->exportTo(folder + "/floor.pdf", engine::FormatPdf);
        const double pdf = since(t), pdfCpu = cpuSeconds() - cpuAtStart;
        QVariantList bound;
        const double copy = copySeconds(report->queryText(&bound));
        const double format = formatSeconds(*report->fill().table);
        QFile exported(folder + "/floor.pdf");
        exported.open(QIODevice::ReadOnly);
        const QList<QByteArray> streams = pdfStreams(exported.readAll());
        const double deflate = deflateSeconds(streams, folder + "/floor.bin");
        const double floor = copy + format + deflate;
        printf("floor rows=%d pdf=%.3f pdf_cpu=%.3f copy=%.3f format=%.3f deflate=%.3f "
               "floor=%.3f pdf_over_floor=%.2f\n",
               rows, pdf, pdfCpu, copy, format, deflate, floor, pdf / floor);
        closeReportConnections();
        return 0;
    } else if (mode == "viewexport") {
        double layout = 0, exported = 0;
        {
            engine::ReportViewer viewer;
            viewer.resize(1000, 800);
            viewer.SetReportSource(report);
            viewer.show();
            viewer.ViewReport();
            viewer.finishLayout();
            layout = since(t);
            // Fonts and metrics loaded by a first page, as for the held pages below.
            engine::writePdf(*viewer.document(), folder + "/warm.pdf", report->title(), 0, 1);
            t.start();
            report->exportTo(folder + "/viewer.pdf", engine::FormatPdf);
            exported = since(t);
        }
        // The same pages laid out and held, then written.
        auto doc = engine::layoutAll(report->fill());
        t.start();
        engine::writePdf(*doc, folder + "/held.pdf", report->title());
        const double held = since(t);
        printf("viewexport rows=%d viewer_layout=%.3f viewer_export=%.3f held_write=%.3f "
               "export_over_held=%.2f peak_mb=%.1f\n",
               rows, layout, exported, held, exported / held, peakKb() / 1024.0);
        closeReportConnections();
        return 0;
    } else if (mode == "find") {
        double after = 0, during = 0;
        int pages = 0;
        {
            engine::ReportViewer viewer;
            viewer.resize(1000, 800);
            viewer.SetReportSource(report);
            viewer.show();
            viewer.ViewReport();
            viewer.finishLayout();
            pages = viewer.pageCount();
            t.start();
            if (viewer.findText("no such text"))
                qFatal("found what is not there");
            after = since(t);
        }
        {
            engine::ReportViewer viewer;
            viewer.resize(1000, 800);
            viewer.SetReportSource(report);
            viewer.show();
            t.start();
            viewer.ViewReport();
            viewer.findText("no such text");
            during = since(t);
        }
        printf("find rows=%d pages=%d find_absent=%.3f find_absent_while_laying_out=%.3f "
               "peak_mb=%.1f\n",
               rows, pages, after, during, peakKb() / 1024.0);
        closeReportConnections();
        return 0;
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
    printf("%s rows=%d seconds=%.3f cpu=%.3f peak_mb=%.1f start_mb=%.1f\n", qPrintable(mode), rows,
           seconds, cpuSeconds() - cpuAtStart, peakKb() / 1024.0, before);
    closeReportConnections();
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
