// Streaming against the test database: a report's rows read in batches
// through a cursor and its PDF written page by page (no page kept, the page
// count drawn at the end) give the same file, byte for byte, as the rows
// read whole through the driver and the pages laid out and held first.  The
// compact rows give back the driver's own values, and a connection's cursors
// share one transaction that ends with the last of them.

#include "EngineFixture.h"
#include "PageCompare.h"
#include "SkipOrFail.h"
#include "TestDatabase.h"
#include "engine/Document.h"
#include "engine/Exporters.h"
#include "engine/Layout.h"
#include "engine/Report.h"
#include "platform/Error.h"
#include "platform/SessionContext.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/StatementLayer.h"
#include "reporting/ReportRoutines.h"
#include "reporting/ReportRows.h"

#include <QDir>
#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <cstring>

using namespace pelmar;
using namespace pelmar::engine;
using namespace pelmar::test;

namespace {

ConnectionSettings memberSettings() {
    const TestDatabase m = TestDatabase::member();
    return {m.host, m.port, m.database, m.user, m.password};
}

// A value for every parameter the product's templates take, by name and type.
QVariant sampleValue(const ParameterField& p) {
    const QString name = p.name().toLower();
    if (p.type() == "date")
        return name.startsWith("start") ? "01/01/2012"
               : name.startsWith("end") ? "12/31/2012"
                                        : "03/31/2012";
    if (p.type() == "number")
        return name == "section" ? "1" : "100.5";
    if (name == "year")
        return "2012";
    if (name == "period")
        return "3";
    return QStringLiteral("%1 value").arg(p.name());
}

// Where two files part, for a failure message.
QString difference(const QByteArray& a, const QByteArray& b) {
    qsizetype at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    return QStringLiteral("%1 against %2 bytes, apart from byte %3: \"%4\" / \"%5\"")
        .arg(a.size())
        .arg(b.size())
        .arg(at)
        .arg(QString::fromLatin1(a.mid(at, 40).toPercentEncoding()),
             QString::fromLatin1(b.mid(at, 40).toPercentEncoding()));
}

void fillParameters(Report& r) {
    for (ParameterField* p : r.GetParameterFields())
        p->SetCurrentValue(sampleValue(*p));
}

// Opens a template with its parameter values, or with a sample value for
// each parameter of it and its subreports when values is {"sample"}.
std::shared_ptr<Report> openWith(const QString& templ, const QVariantList& values) {
    const bool sample = values.value(0) == "sample";
    OpenReport(templ, "Reports", sample ? QVariantList{} : values);
    auto report = session().CurrentReport;
    if (sample) {
        fillParameters(*report);
        for (const QString& s : report->subreportNames())
            fillParameters(*report->GetSubreport(s));
    }
    return report;
}

// The rows of a report and its subreports as the driver reads them whole.
void readThroughDriver(Report& report, FilledReport& f, SqlConnection& conn) {
    if (f.table || f.cursor) {
        QVariantList bound;
        const RecordSet rs = conn.query(report.queryText(&bound), bound);
        f.rows = std::make_shared<const QList<QVariantList>>(rs.rows());
        f.table.reset();
        f.cursor.reset();
    }
    const QStringList names = report.subreportNames();
    for (int i = 0; i < names.size(); ++i)
        readThroughDriver(*report.GetSubreport(names[i]), f.subreports[i], conn);
}

QByteArray contents(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An .xlsx as the name and digest of each of its parts: the zip's own
// timestamps say when it was written, not what it holds.
QString xlsxParts(const QString& file) {
    return python(QStringLiteral("import sys, zipfile, hashlib\n"
                                 "z = zipfile.ZipFile(sys.argv[1])\n"
                                 "for n in z.namelist():\n"
                                 "    print(n, hashlib.sha256(z.read(n)).hexdigest())\n"),
                  {file});
}

} // namespace

class StreamTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    std::unique_ptr<SqlConnection> driver_;
    int pagesCompared_ = 0;
    int pagesLaidOutAgain_ = 0;

private slots:
    void initTestCase() {
        startOnEngineFixture();
        session().CompanyName = QStringLiteral("St. Brigid's Test Hospital");
        driver_ = std::make_unique<SqlConnection>(memberSettings());
        driver_->open();
    }

    void streamedPdfEqualsHeldPdf_data() {
        QTest::addColumn<QString>("templ");
        QTest::addColumn<QVariantList>("values");
        const QString engine = engineTemplates();
        // Long enough for many pages and many batches, groups crossing both.
        QTest::newRow("series, 3000 rows") << engine + "/series.rpt" << QVariantList{3000, 37};
        QTest::newRow("series, one row") << engine + "/series.rpt" << QVariantList{1, 1};
        QTest::newRow("series, no rows") << engine + "/series.rpt" << QVariantList{0, 1};
        QTest::newRow("charges") << engine + "/charges.rpt"
                                 << QVariantList{"03/01/2012", "03/31/2012", "12 Harbour Road",
                                                 "Charges", "Note"};
        QTest::newRow("names") << engine + "/names.rpt" << QVariantList{};
        QTest::newRow("freeform") << engine + "/freeform.rpt" << QVariantList{};
        const QDir reports(qEnvironmentVariable("PELMAR_SOURCE_DIR") + "/REPORTS");
        for (const QString& f : reports.entryList({"*.rpt"}))
            QTest::newRow(qPrintable(f)) << reports.filePath(f) << QVariantList{"sample"};
    }

    void streamedPdfEqualsHeldPdf() {
        QFETCH(QString, templ);
        QFETCH(QVariantList, values);
        auto report = openWith(templ, values);
        const QString held = dir_.filePath("held.pdf"), streamed = dir_.filePath("streamed.pdf");
        QFile::remove(held);
        QFile::remove(streamed);
        int pages = 0;
        QString heldError;
        try {
            FilledReport f = report->fill();
            readThroughDriver(*report, f, *driver_);
            auto doc = layoutAll(f);
            pages = doc->pageCount();
            writePdf(*doc, held, report->title());
        } catch (const Error& e) {
            heldError = e.description();
        }
        QString streamedError;
        try {
            report->exportTo(streamed, FormatPdf);
        } catch (const Error& e) {
            streamedError = e.description();
        }
        // A template the fixture cannot run fails the same way on both paths.
        QCOMPARE(streamedError.isEmpty(), heldError.isEmpty());
        if (!heldError.isEmpty())
            return;
        const QByteArray a = contents(held), b = contents(streamed);
        QVERIFY(a.startsWith("%PDF-"));
        QVERIFY2(a == b,
                 qPrintable(QStringLiteral("%1 pages; %2").arg(pages).arg(difference(a, b))));
        pagesCompared_ += pages;
    }

    // The viewer keeps a few pages; any other is laid out again from its
    // checkpoint over the rows it kept (past the first thousands on disk),
    // the same page as a layout that keeps them all, in any order asked.
    void pagesLaidOutAgainEqualHeldPages_data() {
        streamedPdfEqualsHeldPdf_data();
        QTest::newRow("series, 20000 rows, rows kept on disk")
            << engineTemplates() + "/series.rpt" << QVariantList{20000, 37};
    }

    void pagesLaidOutAgainEqualHeldPages() {
        QFETCH(QString, templ);
        QFETCH(QVariantList, values);
        auto report = openWith(templ, values);
        std::shared_ptr<Document> held;
        try {
            held = layoutAll(report->fill());
        } catch (const Error&) {
            return; // a template the fixture cannot run (streamedPdfEqualsHeldPdf)
        }
        const QString diff = shownPagesDifference(report->fill(true, true), *held);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        const QString stored = shownPagesDifference(report->fill(true, true), *held, true);
        QVERIFY2(stored.isEmpty(), qPrintable("stored: " + stored));
        pagesLaidOutAgain_ += held->pageCount();
    }

    // A print of a report not shown is laid out as it prints, no page kept:
    // the same file as the held pages give, page numbers and count those of
    // the whole report.
    void streamedPrintEqualsHeldPrint_data() {
        QTest::addColumn<int>("startPage");
        QTest::addColumn<int>("stopPage");
        QTest::addColumn<int>("printed");
        QTest::newRow("all") << 0 << 0 << 51;
        QTest::newRow("pages 2 to 5") << 2 << 5 << 4;
        QTest::newRow("from 48 on, past the end") << 48 << 500 << 4;
        QTest::newRow("page 1") << 1 << 1 << 1;
    }

    void streamedPrintEqualsHeldPrint() {
        QFETCH(int, startPage);
        QFETCH(int, stopPage);
        QFETCH(int, printed);
        OpenReport(engineTemplates() + "/series.rpt", "Reports", {3000, 37});
        auto report = session().CurrentReport;
        const QString held = dir_.filePath("held-print.pdf"),
                      streamed = dir_.filePath("streamed-print.pdf");
        FilledReport f = report->fill();
        readThroughDriver(*report, f, *driver_);
        auto doc = layoutAll(f);
        QCOMPARE(doc->pageCount(), 51); // each later page repeats its block's heading
        const int from = startPage > 0 ? startPage - 1 : 0;
        const int to = stopPage > 0 ? stopPage : doc->pageCount();
        writePdf(*doc, held, report->displayName(), from, to);
        QPrinter printer;
        printer.setOutputFileName(streamed);
        report->setPrinter(&printer);
        report->PrintReport(false, 1, true, startPage, stopPage);
        const QByteArray a = contents(held), b = contents(streamed);
        QVERIFY(a.startsWith("%PDF-"));
        QVERIFY2(a == b, qPrintable(difference(a, b)));
        QVERIFY(a.contains("/Count " + QByteArray::number(printed) + "/Kids"));
    }

    // A sheet laid out from a cursor, its pages dropped and its rows past the
    // first thousands kept in a temporary file, writes the same workbook.
    void streamedSheetEqualsHeldSheet_data() {
        QTest::addColumn<QString>("templ");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<int>("format");
        const QString engine = engineTemplates();
        QTest::newRow("series .xls")
            << engine + "/series.rpt" << QVariantList{9000, 50} << int(FormatExcel);
        QTest::newRow("series .xlsx")
            << engine + "/series.rpt" << QVariantList{9000, 50} << int(FormatExcelXlsx);
        QTest::newRow("series .csv")
            << engine + "/series.rpt" << QVariantList{9000, 50} << int(FormatCsv);
        QTest::newRow("charges .xls")
            << engine + "/charges.rpt"
            << QVariantList{"03/01/2012", "03/31/2012", "12 Harbour Road", "Charges", "Note"}
            << int(FormatExcel);
    }

    void streamedSheetEqualsHeldSheet() {
        QFETCH(QString, templ);
        QFETCH(QVariantList, values);
        QFETCH(int, format);
        OpenReport(templ, "Reports", values);
        auto report = session().CurrentReport;
        // openpyxl opens a workbook by its name's ending.
        const QString ending = format == FormatExcelXlsx ? ".xlsx" : ".sheet";
        const QString held = dir_.filePath("held" + ending),
                      streamed = dir_.filePath("streamed" + ending);
        FilledReport f = report->fill();
        readThroughDriver(*report, f, *driver_);
        auto doc = layoutAll(f);
        QVERIFY(doc->sheetRows.size() > 10);
        if (format == FormatExcel)
            writeXls(*doc, held);
        else if (format == FormatExcelXlsx)
            writeXlsx(*doc, held);
        else
            writeCsv(*doc, held);
        report->exportTo(streamed, format);
        const QByteArray a = format == FormatExcelXlsx ? xlsxParts(held).toUtf8() : contents(held),
                         b = format == FormatExcelXlsx ? xlsxParts(streamed).toUtf8()
                                                       : contents(streamed);
        QVERIFY(!a.isEmpty());
        if (format == FormatExcelXlsx) {
            QVERIFY2(a.contains("xl/worksheets/sheet1.xml "), a.constData());
            // Both ways share the writer: its rows past those kept in memory are
            // checked against the .xls, cell for cell.
            const QString xls = dir_.filePath("held.xls");
            writeXls(*doc, xls);
            const QStringList cells = xlsxRows(streamed);
            QVERIFY2(cells.size() > int(SheetRows::kKept), qPrintable(cells.mid(0, 12).join('\n')));
            QCOMPARE(cells, xlsRows(xls));
        }
        QVERIFY2(a == b,
                 qPrintable(QStringLiteral("%1 against %2 bytes").arg(a.size()).arg(b.size())));
    }

    void manyPagesWereCompared() {
        // The long series alone lays out dozens of pages.
        QVERIFY2(pagesCompared_ > 60, qPrintable(QString::number(pagesCompared_)));
        QVERIFY2(pagesLaidOutAgain_ > 300, qPrintable(QString::number(pagesLaidOutAgain_)));
    }

    void compactRowsGiveTheDriversValues() {
        const QString sql = QStringLiteral(
            "SELECT g AS n, -g::bigint * 3000000000 AS neg, g::bigint AS pos, g * 1.25 AS num, "
            "g / 3.0::float8 AS dbl, g % 2 = 0 AS flag, DATE '2012-02-28' + g AS day, "
            "TIME '08:30' + g * INTERVAL '1 minute' AS at, TIMESTAMP '2012-03-01 10:00' + g * "
            "INTERVAL '1 hour' AS stamp, CASE WHEN g % 3 = 0 THEN NULL ELSE 'Nguyễn ' || g END "
            "AS name, CASE WHEN g % 4 = 0 THEN NULL ELSE g * 0.5 END AS maybe, "
            "decode('00ff', 'hex') AS raw FROM generate_series(1, $1::int) g ORDER BY g");
        const QVariantList bound{1203};
        const RecordSet whole = driver_->query(sql, bound);
        SqlConnection conn(memberSettings());
        conn.open();
        auto cursor = conn.openCursor(sql, bound, 100, 500);
        QCOMPARE(cursor->columns(), whole.columns());
        QList<QVariantList> read;
        int batches = 0;
        while (auto batch = cursor->next()) {
            ++batches;
            for (int r = 0; r < batch->rowCount(); ++r) {
                read << QVariantList();
                batch->read(r, read.back());
            }
        }
        QCOMPARE(batches, 4); // 100, 500, 500, 103
        QCOMPARE(read.size(), whole.rows().size());
        for (qsizetype r = 0; r < read.size(); ++r)
            for (qsizetype c = 0; c < read[r].size(); ++c) {
                const QVariant& ours = read[r][c];
                const QVariant& theirs = whole.rows()[r][c];
                if (ours.metaType() != theirs.metaType() || ours.isNull() != theirs.isNull() ||
                    ours != theirs)
                    QFAIL(qPrintable(QStringLiteral("row %1, %2: %3 (%4) against %5 (%6)")
                                         .arg(r)
                                         .arg(whole.columns()[c])
                                         .arg(ours.toString(), ours.metaType().name(),
                                              theirs.toString(), theirs.metaType().name())));
            }
    }

    // Rows read in binary give the values their text gives, at the edges of
    // each type; the driver reads the text too.
    void binaryRowsGiveTheTextsValues() {
        const QList<QPair<QString, QStringList>> cases = {
            {"smallint", {"-32768", "32767", "0"}},
            {"int", {"-2147483648", "2147483647", "-1"}},
            {"bigint", {"-9223372036854775808", "9223372036854775807", "3000000000"}},
            {"real",
             {"1.1", "-0.0", "'NaN'", "'Infinity'", "'-Infinity'", "3.4e38", "1e-45", "0.3"}},
            {"float8",
             {"0.1", "-0.0", "'NaN'", "'-Infinity'", "1e308", "5e-324", "1 / 3.0::float8"}},
            {"numeric",
             {"-1234.56", "0.001", "12.30", "'NaN'", "'Infinity'", "'-Infinity'", "-0.00000001",
              "123456789012345678.9", "99999999999999.99", "1e30", "0.1::numeric(20,10)",
              "-7::numeric(6,2)", "0", "1 / 3.0", "1e-30"}},
            {"date",
             {"'1999-12-31'", "'1970-01-01'", "'0001-01-01'", "'0044-03-15 BC'", "'infinity'",
              "'-infinity'", "'10000-01-01'", "'2000-02-29'", "'1899-12-31'"}},
            {"timestamp",
             {"'1999-12-31 23:59:59.999999'", "'1900-01-01'", "'2012-03-01 10:00:00.25'",
              "'infinity'", "'-infinity'", "'0044-03-15 12:00 BC'", "'1969-12-31 23:59:59.5'",
              "'2000-01-01 00:00:00.000001'"}},
            {"boolean", {"true", "false"}},
            {"text", {"''", "'Nguyễn'", "E'a\\tb'"}},
            {"varchar(5)", {"'abc'"}},
            {"char(4)", {"'ab'"}},
            {"name", {"'pg_class'"}},
            {"bytea", {"'\\x00ff'", "''"}},
        };
        auto cells = [](SqlConnection& conn, const QString& sql) {
            QList<QVariant> out;
            auto cursor = conn.openCursor(sql, {}, 2, 3);
            while (auto batch = cursor->next())
                for (int r = 0; r < batch->rowCount(); ++r)
                    out << batch->value(r, 0);
            return out;
        };
        // Equal to the bit, so -0 and 0 differ; any NaN is NaN.
        auto same = [](const QVariant& a, const QVariant& b) {
            if (a.metaType() != b.metaType() || a.isNull() != b.isNull())
                return false;
            if (a.typeId() == QMetaType::Double && !a.isNull()) {
                const double x = a.toDouble(), y = b.toDouble();
                return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof x) == 0;
            }
            return a == b;
        };
        SqlConnection binary(memberSettings()), text(memberSettings());
        binary.open();
        text.open();
        text.setBinaryRows(false);
        for (const auto& [type, literals] : cases) {
            QStringList values;
            for (const QString& literal : literals)
                values << QStringLiteral("(%1)").arg(literal);
            values << QStringLiteral("(NULL)");
            const QString sql = QStringLiteral("SELECT v::%1 AS v FROM (VALUES %2) x(v)")
                                    .arg(type, values.join(", "));
            const QList<QVariant> ours = cells(binary, sql), theirs = cells(text, sql);
            const QList<QVariantList> driver = driver_->query(sql).rows();
            QCOMPARE(ours.size(), literals.size() + 1);
            QCOMPARE(theirs.size(), ours.size());
            QCOMPARE(driver.size(), ours.size());
            for (qsizetype i = 0; i < ours.size(); ++i)
                QVERIFY2(same(ours[i], theirs[i]) && same(theirs[i], driver[i].value(0)),
                         qPrintable(QStringLiteral("%1 %2: binary %3 (%4), text %5 (%6), driver %7")
                                        .arg(type, i < literals.size() ? literals[i] : "NULL",
                                             ours[i].toString(), ours[i].metaType().name(),
                                             theirs[i].toString(), theirs[i].metaType().name(),
                                             driver[i].value(0).toString())));
        }
    }

    void cursorsShareOneTransactionThatEndsWithTheLast() {
        SqlConnection conn(memberSettings());
        conn.open();
        // Inside a transaction the statement starts after its transaction did.
        auto inTransaction = [&] {
            return conn
                .query("SELECT xact_start < statement_timestamp() FROM pg_stat_activity WHERE "
                       "pid = pg_backend_pid()")
                .rows()
                .value(0)
                .value(0)
                .toBool();
        };
        const QString sql = QStringLiteral("SELECT g FROM generate_series(1, 50) g ORDER BY g");
        auto first = conn.openCursor(sql, {}, 10, 10);
        auto second = conn.openCursor(sql, {}, 10, 10);
        QVERIFY(inTransaction());
        int sum = 0;
        while (auto b = first->next())
            for (int r = 0; r < b->rowCount(); ++r)
                sum += b->value(r, 0).toInt();
        QCOMPARE(sum, 1275);
        // The first ended at its last row; the second still reads.
        QVERIFY(inTransaction());
        QCOMPARE(second->next()->value(0, 0).toInt(), 1);
        QCOMPARE(second->next()->value(0, 0).toInt(), 11);
        second.reset();
        QVERIFY(!inTransaction());

        // A statement that fails beside a cursor spoils its transaction; the
        // cursor says so, and the connection works on.
        auto third = conn.openCursor(sql, {}, 10, 10);
        QVERIFY_THROWS_EXCEPTION(Error, conn.query("SELECT 1 / 0"));
        QCOMPARE(third->next()->rowCount(), 10); // read when it opened
        try {
            third->next();
            QFAIL("a cursor of a spoilt transaction read on");
        } catch (const Error& e) {
            QVERIFY2(e.description().contains("Run the report again"), qPrintable(e.description()));
        }
        QCOMPARE(conn.query("SELECT 2").rows().value(0).value(0).toInt(), 2);
        QVERIFY(!inTransaction());
    }

    void cleanupTestCase() {
        session().CurrentReport.reset();
        closeReportConnections();
        driver_.reset();
    }
};

QTEST_MAIN(StreamTest)
#include "tst_engine_stream.moc"
