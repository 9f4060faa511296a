// Template loading: faults named with file and line; the parsed form of the
// compact tabular form; value formats.

#include "engine/Format.h"
#include "engine/Report.h"
#include "engine/Template.h"
#include "engine/TextMetrics.h"
#include "platform/Error.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace pelmar;
using namespace pelmar::engine;

// Checks that templates load, or fail with a message that points to the fault, and that values are
// formatted as expected, through loadTemplate, Report::open and formatValue. Each bad template is
// written to a temporary Bad.rpt, and its load must throw an Error whose description holds the
// path, "line N:" and a fault text. The other slots load the engine's sample templates and every
// product template under REPORTS. They check the parsed tables, parameters and sections, the width
// of money figures, the refusal of an unknown export format, and how parameter tokens in a query
// become bound values. The slots share no state: each builds its own template or temporary
// directory.
class TemplateTest : public QObject {
    Q_OBJECT

    QString templates() const {
        // The engine's sample templates, found under the source tree that PELMAR_SOURCE_DIR names.
        return qEnvironmentVariable("PELMAR_SOURCE_DIR") + "/tests/engine/templates";
    }

private slots:
    // Each row holds a template's bytes, the 1-based line its fault must be reported on, and text
    // the message must contain; the first row's empty fault only requires the file and the line.
    void badTemplatesNameFileLineAndFault_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("fault");
        QTest::newRow("not well formed")
            << QByteArray("<report>\n<header>\n<text>x</header>\n</report>") << 3 << "";
        QTest::newRow("wrong root")
            << QByteArray("<?xml version=\"1.0\"?>\n<rpt/>") << 2 << "root element";
        QTest::newRow("unknown element")
            << QByteArray(
                   "<report>\n<query>SELECT 1 AS x FROM t</query>\n<table alias=\"t\" "
                   "location=\"A.b.c\"/>\n<detail>\n<feld name=\"x\"/>\n</detail>\n</report>")
            << 5 << "unknown element <feld>";
        QTest::newRow("table without location")
            << QByteArray("<report>\n\n<table alias=\"t\"/>\n</report>") << 3 << "location";
        QTest::newRow("unknown parameter in query")
            << QByteArray(
                   "<report>\n<parameter name=\"A\"/>\n<table alias=\"t\" "
                   "location=\"A.b.c\"/>\n<query>SELECT 1 FROM t WHERE x = {?B}</query>\n</report>")
            << 4 << "{?B}";
        // An unclosed token once froze the program when the query was run.
        QTest::newRow("unclosed parameter in query")
            << QByteArray("<report>\n<parameter name=\"A\"/>\n<table alias=\"t\" "
                          "location=\"A.b.c\"/>\n<query>\n  SELECT 1 FROM t\n  WHERE code = "
                          "{?A\n</query>\n</report>")
            << 6 << "\"{?A\" is not closed";
        QTest::newRow("unclosed token in a text")
            << QByteArray(
                   "<report>\n<header>\n<text>Total {CompanyName</text>\n</header>\n</report>")
            << 3 << "\"{CompanyName\" is not closed";
        QTest::newRow("parameter token without a name")
            << QByteArray("<report>\n<header>\n\n<text>As of {? }</text>\n</header>\n</report>")
            << 4 << "names no parameter";
        QTest::newRow("bad number")
            << QByteArray("<report>\n<header>\n<text x=\"ten\">a</text>\n</header>\n</report>") << 3
            << "not a number";
        QTest::newRow("bad total")
            << QByteArray("<report>\n<table alias=\"t\" location=\"A.b.c\"/><query>SELECT 1 FROM "
                          "t</query>\n<columns>\n<column field=\"a\" "
                          "total=\"median\"/>\n</columns>\n</report>")
            << 4 << "median";
        QTest::newRow("duplicate parameter")
            << QByteArray("<report>\n<parameter name=\"A\"/>\n<parameter name=\"a\"/>\n</report>")
            << 3 << "given twice";
        QTest::newRow("columns too wide")
            << QByteArray("<report>\n<table alias=\"t\" location=\"A.b.c\"/><query>SELECT 1 FROM "
                          "t</query>\n<columns>\n<column field=\"a\" width=\"150\"/>\n<column "
                          "field=\"b\" width=\"150\"/>\n</columns>\n</report>")
            << 3 << "wide";
    }

    void badTemplatesNameFileLineAndFault() {
        QFETCH(QByteArray, xml);
        QFETCH(int, line);
        QFETCH(QString, fault);
        // The template is written to a real file so that the error can be checked for its path.
        QTemporaryDir dir;
        const QString path = dir.filePath("Bad.rpt");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(xml);
        f.close();
        // loadTemplate must throw; reaching QFAIL means the bad template was accepted.
        try {
            loadTemplate(path);
            QFAIL("a bad template loaded");
        } catch (const Error& e) {
            QVERIFY2(e.description().contains(path), qPrintable(e.description()));
            QVERIFY2(e.description().contains(QStringLiteral("line %1:").arg(line)),
                     qPrintable(e.description()));
            QVERIFY2(e.description().contains(fault), qPrintable(e.description()));
        }
    }

    void missingTemplateNamesItsPath() {
        // A folder under the temporary path that does not exist, so the file cannot be found.
        const QString path = QDir::tempPath() + "/no-such-folder/Aging.rpt";
        try {
            loadTemplate(path);
            QFAIL("a missing template loaded");
        } catch (const Error& e) {
            QVERIFY2(e.description().contains(path) && e.description().contains("not found"),
                     qPrintable(e.description()));
        }
    }

    // charges.rpt is written in the compact tabular form; these checks show what it expands to.
    void tabularFormExpandsToSections() {
        const auto t = loadTemplate(templates() + "/charges.rpt");
        QCOMPARE(t->tables.size(), 2);
        // The second table's location is kept as written, case and middle part included.
        QCOMPARE(t->tables[1].location, QString("Patient_Data.dbo.eng_departments"));
        QStringList params;
        for (const auto& p : t->parameters)
            params << p.name;
        // Parameters keep the order they are declared in.
        QCOMPARE(params, QStringList({"StartDate", "EndDate", "Address", "Title", "Note"}));
        QCOMPARE(t->parameters[0].type, QString("date"));
        QCOMPARE(t->sheetHeadings, QStringList({"Patient", "Date", "Qty", "Amount"}));
        // Detail fields per column, right-aligned numbers; a group footer with two sums.
        QCOMPARE(t->detail.elements.size(), 4);
        // The fourth detail element is right-aligned and the second left-aligned.
        QCOMPARE(t->detail.elements[3].align, int(AlignRight));
        QCOMPARE(t->detail.elements[1].align, int(AlignLeft));
        // Counts the Total elements in the first group's footer; each must be scoped to the group
        // "dept".
        int totals = 0;
        for (const auto& e : t->groups[0].footer.elements)
            if (e.kind == ElementKind::Total) {
                ++totals;
                QCOMPARE(e.scope, QString("dept"));
            }
        QCOMPARE(totals, 2);
        // The single subreport carries one parameter of its own.
        QCOMPARE(t->subreports.size(), 1);
        QCOMPARE(t->subreports[0].body->parameters.size(), 1);
    }

    // Every product template must load; QFAIL stops at the first that does not, with its message.
    void productTemplatesLoad() {
        const QDir reports(qEnvironmentVariable("PELMAR_SOURCE_DIR") + "/REPORTS");
        const QStringList files = reports.entryList({"*.rpt"});
        QVERIFY(!files.isEmpty());
        for (const QString& f : files) {
            try {
                loadTemplate(reports.filePath(f));
            } catch (const Error& e) {
                QFAIL(qPrintable(e.description()));
            }
        }
    }

    // A hospital group's sums: every money figure of every template, and of
    // each of its subreports, holds 9,999,999,999.99 whole at a size still
    // read with ease, whatever the data.
    void productMoneyFiguresHoldTenBillions() {
        const QDir reports(qEnvironmentVariable("PELMAR_SOURCE_DIR") + "/REPORTS");
        const QStringList files = reports.entryList({"*.rpt"});
        QVERIFY(!files.isEmpty());
        // The smallest font size, in points, treated as easy to read.
        constexpr double kReadable = 6.5;
        QStringList faults;
        int checked = 0;
        // Faults are collected rather than failing at the first, so one run lists every narrow
        // figure.
        auto checkTemplate = [&](const Template& t, const QString& name) {
            // The five report-level sections, plus each group's header and footer.
            QList<const Section*> sections{&t.reportHeader, &t.pageHeader, &t.detail,
                                           &t.reportFooter, &t.pageFooter};
            for (const Group& g : t.groups)
                sections << &g.header << &g.footer;
            for (const Section* s : sections)
                for (const Element& e : s->elements) {
                    const bool figure =
                        e.kind == ElementKind::Field || e.kind == ElementKind::Total ||
                        e.kind == ElementKind::RunningTotal || e.kind == ElementKind::Text;
                    // Money is grouped with two decimals; a rate ("0.00") is not money.
                    if (!figure || !e.format.contains("#,##0.00") || e.format.contains('%') ||
                        e.func == "count")
                        continue;
                    ++checked;
                    // Under "#,##0.00" this gives "9,999,999,999.99", the widest figure the check
                    // allows for.
                    const QString text = formatValue(9999999999.99, e.format);
                    FontSpec font = t.fonts.value(e.font);
                    const double size = font.size;
                    // The width is measured at kReadable, not at the element's own size; the size
                    // itself is checked apart, so a figure passes only if its font is at least 6.5
                    // pt and the text fits its width at 6.5 pt, each within 0.01.
                    font.size = kReadable;
                    const double need = TextMetrics::of(font).width(text);
                    if (size < kReadable - 0.01 || need > e.w + 0.01)
                        faults << QStringLiteral("%1 line %2 (%3 of %4): %5 pt, %6 pt wide for "
                                                 "%7 pt")
                                      .arg(name)
                                      .arg(e.line)
                                      .arg(e.kind == ElementKind::Field ? "field" : "total",
                                           e.field.isEmpty() ? e.text : e.field)
                                      .arg(size)
                                      .arg(e.w, 0, 'f', 1)
                                      .arg(need, 0, 'f', 1);
                }
        };
        // Each template is checked, then each subreport body under the name "file: subreport".
        for (const QString& f : files) {
            const auto t = loadTemplate(reports.filePath(f));
            checkTemplate(*t, f);
            for (const SubreportDef& sub : t->subreports)
                checkTemplate(*sub.body, f + ": " + sub.name);
        }
        // More than 100 checked figures ensures that the filter above still matches the money
        // formats.
        QVERIFY(checked > 100);
        // Every fault is printed before the single failure is reported.
        for (const QString& f : faults)
            qWarning().noquote() << f;
        QVERIFY2(faults.isEmpty(),
                 qPrintable(QString::number(faults.size()) + " money figures too narrow"));
    }

    // An unknown format is refused before the report runs its query, with
    // the formats the program writes; no file is left.
    void unknownExportFormatIsRefused() {
        QTemporaryDir dir;
        auto report = Report::open(templates() + "/names.rpt", "names.rpt");
        const QString file = dir.filePath("out.doc");
        try {
            // 7 is not among the format codes listed in the expected message.
            report->exportTo(file, 7);
            QFAIL("format 7 was exported");
        } catch (const Error& e) {
            QCOMPARE(e.description(),
                     QString("The report \"names.rpt\" was not exported: format 7 is not one the "
                             "program writes (29 Excel, 31 PDF, 36 Excel 2007, 5 CSV)."));
        }
        // The refusal leaves no output file behind.
        QVERIFY(!QFile::exists(file));
    }

    void queryTakesParametersAsBoundValues() {
        QTemporaryDir dir;
        QFile f(dir.filePath("q.rpt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The query puts a token inside a string literal and after a -- comment, uses {?asof} in
        // lower case, and names Code twice.
        f.write(R"(<report>
  <table alias="m" location="Reports.dbo.tbRepMonthly"/>
  <table alias="D" location="Patient_Data.x.Doctors"/>
  <parameter name="Code"/> <parameter name="AsOf" type="date"/> <parameter name="Unset"/>
  <query>WITH t AS (SELECT 1) SELECT '{?Code}' AS literal, {?Code} AS code, {?asof} AS d, {?Unset} AS u,
    {?Code} AS again -- {?AsOf} in a comment
    FROM m JOIN D ON true</query>
</report>)");
        f.close();
        auto report = Report::open(f.fileName(), f.fileName());
        // A value that reads like SQL must reach the query only as a bound value, never as text in
        // it.
        report->GetParameterFields()[0]->SetCurrentValue("x'); DROP TABLE m; --");
        // The date parameter's text is bound as a QDate.
        report->GetParameterFields()[1]->SetCurrentValue("02/29/2012");
        // Changes the first table's location after loading, before the query text is built.
        report->GetDatabaseTables()[0]->SetLocation("BILLING.dbo.tbRepMonthly");
        QVariantList bound;
        const QString sql = report->queryText(&bound);
        // Each table alias becomes a WITH entry ahead of the template's own, with its name
        // lower-cased and quoted and the middle part of the location dropped. Tokens are numbered
        // by first appearance, so the repeated Code is $1 again and {?asof} matches AsOf whatever
        // its case. Tokens inside quotes or a comment are left as they are.
        QCOMPARE(sql, QString("WITH \"m\" AS (SELECT * FROM \"billing\".\"tbrepmonthly\"), \"D\" "
                              "AS (SELECT * FROM "
                              "\"patient_data\".\"doctors\"), t AS (SELECT 1) SELECT '{?Code}' AS "
                              "literal, $1 AS code, "
                              "$2 AS d, $3 AS u,\n    $1 AS again -- {?AsOf} in a comment\n    "
                              "FROM m JOIN D ON true"));
        // Three distinct parameters give three bound values, though four tokens are replaced.
        QCOMPARE(bound.size(), 3);
        QCOMPARE(bound[0], QVariant("x'); DROP TABLE m; --"));
        QCOMPARE(bound[1], QVariant(QDate(2012, 2, 29)));
        // A parameter that was never given a value binds a null.
        QVERIFY(bound[2].isNull());
        // A location that names no database and table cannot become a relation.
        report->GetDatabaseTables()[1]->SetLocation("Doctors");
        // A one-part location such as "Doctors" makes queryText throw.
        QVERIFY_THROWS_EXCEPTION(Error, report->queryText(nullptr));
    }

    void formats_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("grouped") << QVariant(1234567.891) << "#,##0.00"
                                 << "1,234,567.89";
        QTest::newRow("numeric text") << QVariant("-1234.5") << "#,##0.00"
                                      << "-1,234.50";
        QTest::newRow("no decimals") << QVariant(99.5) << "#,##0"
                                     << "100";
        // -0.001 rounds to zero and is written without a minus sign.
        QTest::newRow("tiny negative") << QVariant(-0.001) << "0.00"
                                       << "0.00";
        // Figures are written digit by digit: rounded half up on the exact
        // binary value, as Qt writes the rest.
        QTest::newRow("exact half") << QVariant(0.125) << "0.00"
                                    << "0.13";
        // 2.675 is stored just below 2.675 in binary, so it rounds down to 2.67.
        QTest::newRow("just below half") << QVariant(2.675) << "#,##0.00"
                                         << "2.67";
        QTest::newRow("carry into a new group") << QVariant(9999.999) << "#,##0.00"
                                                << "10,000.00";
        QTest::newRow("whole number") << QVariant(qlonglong(1234567)) << "#,##0"
                                      << "1,234,567";
        // The minus sign goes before the "$" prefix.
        QTest::newRow("prefix and sign") << QVariant(-1234.5) << "$#,##0.00"
                                         << "-$1,234.50";
        QTest::newRow("four decimals") << QVariant(1.23456) << "0.0000"
                                       << "1.2346";
        // 1e20 is still written out in full, with grouping and two decimals.
        QTest::newRow("beyond exact whole numbers") << QVariant(1e20) << "#,##0.00"
                                                    << "100,000,000,000,000,000,000.00";
        QTest::newRow("far below a cent") << QVariant(1e-30) << "0.00"
                                          << "0.00";
        QTest::newRow("percent") << QVariant(0.256) << "0.0%"
                                 << "25.6%";
        QTest::newRow("date") << QVariant(QDate(2012, 3, 1)) << "mm/dd/yyyy"
                              << "03/01/2012";
        QTest::newRow("month name") << QVariant(QDate(2013, 1, 31)) << "mmm,yyyy"
                                    << "Jan,2013";
        // ISO date text is read as a date before it is formatted.
        QTest::newRow("iso text date") << QVariant("2012-02-29") << "mm/dd/yyyy"
                                       << "02/29/2012";
        // A null value formats to an empty string.
        QTest::newRow("null") << QVariant() << "#,##0"
                              << "";
    }

    void formats() {
        QFETCH(QVariant, value);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        // Each row of formats_data is run through formatValue and must give exactly the expected
        // text.
        QCOMPARE(formatValue(value, format), expected);
    }
};

QTEST_MAIN(TemplateTest)
#include "tst_engine_template.moc"
