// A real template over the engine's data set, out to PDF, .xls, .xlsx and
// CSV: the hospital name, the parameter values, every row and the right
// group and grand totals; paging with "Page N of M"; long sheets.

#include "EngineFixture.h"
#include "EngineTables.h"
#include "SkipOrFail.h"
#include "engine/Document.h"
#include "engine/Report.h"
#include "platform/Error.h"
#include "platform/SessionContext.h"
#include "reporting/ReportRoutines.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace pelmar;
using namespace pelmar::engine;
using namespace pelmar::test;

// Each slot opens its report afresh through the session, so no slot depends on what an earlier one
// left open; outputs go to files under dir_.
class OutputsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TableRowsInUse> tables_;
    // One temporary folder for the whole run; the xlsx data rows both write both.xls and
    // both.xlsx, so the second row overwrites the first row's files before reading them back.
    QTemporaryDir dir_;

    // The company name is set before OpenReport so the report header prints it; the five
    // parameters are the period start and end, the address, the title and the note, in that order.
    std::shared_ptr<Report> openCharges(const QString& database = "Reports",
                                        const QString& note = "Checked by T. Ter") {
        session().CompanyName = QStringLiteral("St. Brigid's Test Hospital");
        OpenReport(engineTemplates() + "/charges.rpt", database,
                   {"03/01/2012", "03/31/2012", "12 Harbour Road, Port Elin",
                    "Charges by Department", note});
        // The "LB" parameter limits the summary subreport to one department, which is why it
        // prints "Visits in LB: 3" for the three LB rows.
        OpenSubreport("Summary", database, {"LB"});
        return session().CurrentReport;
    }

private slots:
    // tables_ keeps the engine's test tables in use until the test object is destroyed.
    void initTestCase() { tables_ = startOnEngineTables(); }

    void pdfCarriesHospitalParametersRowsAndTotals() {
        auto report = openCharges();
        const QString file = dir_.filePath("charges.pdf");
        report->exportTo(file, FormatPdf);
        // Setting KEEP_PDF copies the export out for a look by eye; QFile::copy does nothing if
        // that file already exists.
        if (qEnvironmentVariableIsSet("KEEP_PDF"))
            QFile::copy(file, qEnvironmentVariable("KEEP_PDF"));
        const QString text = pdfText(file);
        for (const char* s :
             {"St. Brigid's Test Hospital", "12 Harbour Road, Port Elin", "Charges by Department",
              "For 03/01/2012 to 03/31/2012", "Checked by T. Ter", "Ann Lee", "Bob Roy", "Cy Dale",
              "Dee Fox", "Eve Gil", "O'Neil Pat", "03/20/2012", "LB Laboratory", "XR X-Ray",
              "Visits in LB: 3", "Page 1 of 1"})
            QVERIFY2(text.contains(s),
                     qPrintable(QStringLiteral("missing \"%1\" in:\n%2").arg(QString(s), text)));
        // The period parameters run from 03/01 to 03/31, so a row dated in April must not print.
        QVERIFY(!text.contains("Fay Hu")); // April is outside the period
        // Totals sit on the line of their label.
        const QStringList lines = text.split('\n');
        // Returns the first line holding the label with its whitespace collapsed, so pdftotext's
        // column gaps become single spaces; an empty string if no line matches, which fails the
        // compare below.
        auto line = [&](const QString& label) {
            for (const QString& l : lines)
                if (l.contains(label))
                    return l.simplified();
            return QString();
        };
        // LB: quantities 2+1+3 = 6, amounts 150 + 75.50 + 30.25 = 255.75; XR: 1+2+1 = 4, 400 + 120
        // + 99.99 = 619.99; grand total 10 and 875.74.
        QCOMPARE(line("Total LB Laboratory"), QString("Total LB Laboratory 6 255.75"));
        QCOMPARE(line("Total XR X-Ray"), QString("Total XR X-Ray 4 619.99"));
        QCOMPARE(line("Grand Total"), QString("Grand Total 10 875.74"));
    }

    void pdfHasBookmarksFromTheGroups() {
        auto report = openCharges();
        const auto doc = report->document();
        // One outline entry per group, LB then XR.
        QCOMPARE(doc->outline.size(), 2);
        QCOMPARE(doc->outline[0].title, QString("LB Laboratory"));
        const QString file = dir_.filePath("outline.pdf");
        report->exportTo(file, FormatPdf);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // Searching the raw bytes only finds these names if the outline and catalog dictionaries
        // are written uncompressed and without spaces between the keys and values.
        QVERIFY(bytes.contains("/Type/Outlines"));
        QVERIFY(bytes.contains("/PageMode/UseOutlines"));
    }

    void xlsHoldsRowsNumbersDatesAndTotals() {
        auto report = openCharges();
        const QString file = dir_.filePath("charges.xls");
        report->exportTo(file, FormatExcel);
        // Each row reads sheet|row|cells, with T: for text, D: for dates and N: for numbers; total
        // rows leave the date cell empty, so two bars stand side by side.
        const QStringList rows = xlsRows(file);
        const QStringList expected = {
            "Report|0|T:St. Brigid's Test Hospital",
            "Report|1|T:12 Harbour Road, Port Elin",
            "Report|2|T:Charges by Department",
            "Report|3|T:For 03/01/2012 to 03/31/2012",
            "Report|4|T:Checked by T. Ter",
            "Report|5|T:Patient|T:Date|T:Qty|T:Amount",
            "Report|6|T:LB Laboratory",
            "Report|7|T:Ann Lee|D:03/01/2012|N:2.0|N:150.0",
            "Report|8|T:Bob Roy|D:03/05/2012|N:1.0|N:75.5",
            "Report|9|T:Cy Dale|D:03/09/2012|N:3.0|N:30.25",
            "Report|10|T:Total LB Laboratory||N:6.0|N:255.75",
            "Report|11|T:XR X-Ray",
            "Report|12|T:Dee Fox|D:03/02/2012|N:1.0|N:400.0",
            "Report|13|T:Eve Gil|D:03/15/2012|N:2.0|N:120.0",
            "Report|14|T:O'Neil Pat|D:03/20/2012|N:1.0|N:99.99",
            "Report|15|T:Total XR X-Ray||N:4.0|N:619.99",
            "Report|16|T:Grand Total||N:10.0|N:875.74",
            // the subreport's line of text, as it prints
            "Report|17|T:Visits in LB: 3",
        };
        QCOMPARE(rows, expected);
    }

    void xlsContinuesOnFurtherSheets() {
        // 70,000 rows in blocks of 1,000 make more rows than one .xls sheet can hold (65,536), so
        // the export must spill onto a second sheet.
        OpenReport(engineTemplates() + "/series.rpt", "Reports", {70000, 1000});
        auto report = session().CurrentReport;
        const QString file = dir_.filePath("long.xls");
        report->exportTo(file, FormatExcel);
        const QString script = QStringLiteral(R"PY(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1])
print(b.nsheets, [s.nrows for s in b.sheets()])
s1, s2 = b.sheet_by_index(0), b.sheet_by_index(1)
print(s1.cell(65535, 0).value, s1.cell(65535, 1).ctype)
print(s2.row_values(0))
print(s2.row_values(1))
print(s2.row_values(s2.nrows - 1))
)PY");
        const QStringList out = python(script, {file}).split('\n');
        // 1 title + 1 heading + 70 headers + 70,000 rows + 70 totals + 1 grand total.
        QCOMPARE(out.value(0), QString("2 [65536, 4608]"));
        // The second sheet starts again with the column heading before the rows carry on.
        QCOMPARE(out.value(2), QString("['Label', 'N', 'Half', 'Day']"));
        // Row index 65535 is the first sheet's last row; xlrd's cell type 2 is a number.
        QVERIFY2(out.value(1).endsWith(" 2"), qPrintable(out.value(1))); // a number cell
        QVERIFY2(out.value(3).startsWith("['Row 6"), qPrintable(out.value(3)));
        // N runs 1 to 70,000, so its sum is 70,000 × 70,001 / 2 = 2,450,035,000, and Half sums to
        // 1,225,017,500; the Day column stays empty on the total.
        QCOMPARE(out.value(4), QString("['Grand Total', 2450035000.0, 1225017500.0, '']"));
    }

    void pagesCountAndKeepGroupHeadersWithTheirRows() {
        // 300 rows at 40 per block give 8 blocks, the last one holding only 20 rows.
        OpenReport(engineTemplates() + "/series.rpt", "Reports", {300, 40});
        auto report = session().CurrentReport;
        const auto doc = report->document();
        const int pages = doc->pageCount();
        QVERIFY(pages > 3);
        QCOMPARE(doc->outline.size(), 8);
        // No group header ends a page: its first row follows on the same page.
        for (const OutlineEntry& e : doc->outline) {
            // Titles read "Block N"; mid(6) skips "Block " to leave N. For block 3 the first row
            // is (3-1) × 40 + 1 = 81.
            const int block = e.title.mid(6).toInt();
            const QString firstRow = QStringLiteral("Row %1").arg((block - 1) * 40 + 1);
            bool found = false;
            for (const Prim& p : doc->page(e.page).prims)
                found = found || (doc->textOf(p, e.page) == firstRow && p.y > e.y);
            QVERIFY2(found, qPrintable(e.title));
        }
        const QString file = dir_.filePath("series.pdf");
        report->exportTo(file, FormatPdf);
        const QString text = pdfText(file);
        QVERIFY(text.contains(QStringLiteral("Page 1 of %1").arg(pages)));
        QVERIFY(text.contains(QStringLiteral("Page %1 of %1").arg(pages)));
        // The last page number equals the page count and no page goes past it.
        QVERIFY(!text.contains(QStringLiteral("Page %1 of").arg(pages + 1)));
        // Block 1 holds rows 1 to 40: sum 820, half 410.00; all 300 rows sum to 45,150, half
        // 22,575.00.
        QVERIFY(text.simplified().contains("Total Block 1 820 410.00"));
        QVERIFY(text.simplified().contains("Grand Total 45150 22,575.00"));
    }

    void freeFormRunningTotalAndCount() {
        session().CompanyName = "Free Form Hospital";
        OpenReport(engineTemplates() + "/freeform.rpt", "Reports", {"LB"});
        const QString file = dir_.filePath("free.pdf");
        session().CurrentReport->exportTo(file, FormatPdf);
        const QString text = pdfText(file).simplified();
        QVERIFY2(text.contains("Free Form Hospital Department LB"), qPrintable(text));
        // The running total adds each amount in turn: 150.00, then 225.50, then 255.75; the footer
        // then prints the total and a count of 3.
        QVERIFY2(text.contains("Ann Lee 150.00 150.00 Bob Roy 75.50 225.50 Cy Dale 30.25 255.75"),
                 qPrintable(text));
        QVERIFY2(text.contains("Total 255.75 3"), qPrintable(text));
    }

    void xlsxHasOutlineLevelsAndFrozenHeading() {
        auto report = openCharges();
        const QString file = dir_.filePath("charges.xlsx");
        report->exportTo(file, FormatExcelXlsx);
        const QString script = QStringLiteral(R"PY(
import sys, zipfile
x = zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml').decode()
print('frozen' if 'state="frozen"' in x and 'ySplit="6"' in x else 'not frozen')
print(x.count('outlineLevel="1"'))
print('<v>875.74</v>' in x)
)PY");
        // ySplit 6 freezes the five title lines and the column heading (rows 0 to 5 in the .xls);
        // the six detail rows, three per department, sit at outline level 1.
        QCOMPARE(python(script, {file}).split('\n').mid(0, 3),
                 QStringList({"frozen", "6", "True"}));
    }

    // The .xlsx holds what the .xls holds, cell for cell: numbers, dates,
    // texts, names beyond Windows-1252 and the characters XML escapes.
    void xlsxReadsBackAsTheXlsDoes_data() {
        // True uses the charges report; false uses the names report.
        QTest::addColumn<bool>("charges"); // else the patients' names
        QTest::addColumn<QStringList>("expected");
        // The note carries <, > and & so the .xlsx must escape them in its XML and still read back
        // as the same text.
        QTest::newRow("charges") << true << QStringList{"T:Checked <by> T. Ter & co",
                                                        "T:Ann Lee",
                                                        "T:O'Neil Pat",
                                                        "D:03/20/2012",
                                                        "N:875.74",
                                                        "N:2.0"};
        QTest::newRow("names") << false
                               << QStringList{"T:Nguyễn Thị Ánh", "T:Παπαδοπούλου Ελένη",
                                              "T:ნინო ბერიძე", "N:1520.75"};
    }
    void xlsxReadsBackAsTheXlsDoes() {
        QFETCH(bool, charges);
        QFETCH(QStringList, expected);
        session().CompanyName = QStringLiteral("St. Brigid's Test Hospital");
        if (charges)
            openCharges("Reports", "Checked <by> T. Ter & co");
        else
            OpenReport(engineTemplates() + "/names.rpt", "Reports", {});
        auto report = session().CurrentReport;
        report->exportTo(dir_.filePath("both.xls"), FormatExcel);
        report->exportTo(dir_.filePath("both.xlsx"), FormatExcelXlsx);
        const QStringList xls = xlsRows(dir_.filePath("both.xls"));
        const QStringList xlsx = xlsxRows(dir_.filePath("both.xlsx"));
        // The .xls is the reference: the .xlsx must match it row for row and cell for cell.
        QCOMPARE(xlsx, xls);
        // A bar is added on both ends so each expected cell matches only as a whole cell;
        // "|N:2.0|" will not match inside "N:2.05".
        const QString all = xlsx.join('|') + '|';
        for (const QString& cell : expected)
            QVERIFY2(all.contains('|' + cell + '|'), qPrintable(cell + "\n--\n" + xlsx.join('\n')));
    }

    void csvQuotesTextAndKeepsNumbers() {
        auto report = openCharges();
        const QString file = dir_.filePath("charges.csv");
        report->exportTo(file, FormatCsv);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Lines end in CR LF, so splitting on that alone leaves no stray carriage returns.
        const QStringList lines = QString::fromUtf8(f.readAll()).split("\r\n");
        // The address holds a comma and is quoted; the three commas after it leave the other three
        // columns empty.
        QVERIFY(lines.contains("\"12 Harbour Road, Port Elin\",,,"));
        // Numbers are written without a trailing ".0" and dates as plain text.
        QVERIFY(lines.contains("Ann Lee,03/01/2012,2,150"));
        QVERIFY(lines.contains("Grand Total,,10,875.74"));
    }

    void unwritableFileNamesIt() {
        auto report = openCharges();
        const QString file = dir_.filePath("no-such-folder/out.xls");
        // The same path serves every format; the format argument, not the .xls extension, picks
        // the writer.
        for (int format : {int(FormatExcel), int(FormatPdf), int(FormatCsv)}) {
            try {
                report->exportTo(file, format);
                QFAIL("an export into a missing folder succeeded");
            } catch (const Error& e) {
                // The error's message must name the full path that could not be written.
                QVERIFY2(e.description().contains(file), qPrintable(e.description()));
            }
        }
    }
};

QTEST_MAIN(OutputsTest)
#include "tst_engine_outputs.moc"
