// Layout without a database: what does not fit its box (figures shrink,
// then show a mark; texts wrap and the band grows, or are cut when kept to
// one line, each reported), subreports that run over pages, the line that
// names the report on later pages, and what reaches the spreadsheets.

#include "engine/Document.h"
#include "engine/Exporters.h"
#include "engine/Layout.h"
#include "engine/Report.h"
#include "engine/Template.h"
#include "engine/TextMetrics.h"
#include "platform/Error.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace pelmar;
using namespace pelmar::engine;

namespace {

// The company name and the period text are fixed, so expected lines such as "Harbour General - Fit
// report 11/2026 (continued)" can be written out literally.
FilledReport filled(const QByteArray& xml, const QStringList& columns,
                    const QList<QVariantList>& rows) {
    FilledReport r;
    r.tmpl = parseTemplate(xml, "fit.rpt");
    r.columns = columns;
    r.rows = std::make_shared<QList<QVariantList>>(rows);
    r.companyName = "Harbour General";
    r.parameterTexts.insert("period", "11/2026");
    return r;
}

// Every text of a page in drawing order, with its font size and baseline.
struct Text {
    QString text;
    double size;
    double y;
};
// resolvedText gets the page, so text that depends on the page is resolved for it; p.font indexes
// doc.fonts for the size.
QList<Text> texts(const Document& doc, int page) {
    QList<Text> out;
    for (const Prim& p : doc.page(page).prims)
        if (p.type == Prim::Text)
            out << Text{doc.resolvedText(p, page), doc.fonts[p.font].size, p.y};
    return out;
}

// QString::arg replaces every %1, so both fields get the same width, and the figure tests narrow
// the amount column too. For example, oneColumn(30) gives w="30" twice. extra lands only on the
// name field, and an empty extra leaves a blank there.
QByteArray oneColumn(double widthMm, const QString& extra = {}) {
    return QStringLiteral(R"XML(<report units="mm" size="9">
  <table alias="t" location="A.b.c"/>
  <parameter name="Period"/>
  <query>SELECT name, amount FROM t</query>
  <detail height="5">
    <field name="name" x="0" w="%1" %2/>
    <field name="amount" x="100" w="%1" format="#,##0.00" align="right"/>
  </detail>
</report>)XML")
        .arg(widthMm)
        .arg(extra)
        .toUtf8();
}

// A template's report with the columns it reads and no rows.
FilledReport withoutRows(const std::shared_ptr<Template>& t) {
    // Gathers each column the template names: the group fields, the fields of Field, Total and
    // RunningTotal elements in the five fixed sections and in each group's header and footer, and
    // the columns list. removeDuplicates keeps the first occurrence of each. Subreports recurse,
    // and each placement keeps the index of its subreport.
    FilledReport r;
    r.tmpl = t;
    r.rows = std::make_shared<QList<QVariantList>>();
    QList<const Section*> sections{&t->reportHeader, &t->pageHeader, &t->detail, &t->reportFooter,
                                   &t->pageFooter};
    for (const Group& g : t->groups) {
        r.columns << g.field;
        sections << &g.header << &g.footer;
    }
    for (const Section* section : sections)
        for (const Element& e : section->elements)
            if (e.kind == ElementKind::Field || e.kind == ElementKind::Total ||
                e.kind == ElementKind::RunningTotal)
                r.columns << e.field;
    for (const Column& c : t->columns)
        r.columns << c.field;
    r.columns.removeDuplicates();
    for (const SubreportDef& sub : t->subreports) {
        r.subreports << withoutRows(sub.body);
        r.subreportPlacements << sub.placement;
    }
    return r;
}

} // namespace

// Each slot builds a template in memory and lays it out with layoutAll; no database is involved.
class FitTest : public QObject {
    Q_OBJECT

private slots:
    // A figure keeps every digit: at its size, smaller, or as a mark that is reported.
    void figuresShrinkThenShowAMark_data() {
        // The figure 166008247.75 with #,##0.00 is 166,008,247.75. At 30 mm it fits at 9 pt, at 20
        // mm it needs a smaller size, and at 10 mm it does not fit even at the smallest size, so
        // it shows ###.
        QTest::addColumn<double>("width");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("smaller");
        QTest::addColumn<bool>("reported");
        QTest::newRow("fits") << 30.0 << "166,008,247.75" << false << false;
        QTest::newRow("shrunk to fit") << 20.0 << "166,008,247.75" << true << false;
        QTest::newRow("too wide even at the floor") << 10.0 << "###" << false << true;
    }
    void figuresShrinkThenShowAMark() {
        QFETCH(double, width);
        QFETCH(QString, shown);
        QFETCH(bool, smaller);
        QFETCH(bool, reported);
        auto doc = layoutAll(filled(oneColumn(width), {"name", "amount"}, {{"A", 166008247.75}}));
        const auto all = texts(*doc, 0);
        // The name "A" matches neither test, so the search finds only the amount.
        const auto it = std::find_if(all.begin(), all.end(), [](const Text& t) {
            return t.text.contains("166") || t.text == "###";
        });
        QVERIFY(it != all.end());
        QCOMPARE(it->text, shown);
        // 9 is the template's size; the next check holds every case at 6 or more.
        QCOMPARE(it->size < 9, smaller);
        QVERIFY(it->size >= 6);
        // Only the mark case yields an issue. Its page counts from 1, while texts() counts pages
        // from 0.
        QCOMPARE(doc->issues.size(), reported ? 1 : 0);
        if (reported) {
            const LayoutIssue& i = doc->issues.first();
            QCOMPARE(i.kind, LayoutIssue::Overflow);
            QCOMPARE(i.templateName, QString("fit.rpt"));
            QCOMPARE(i.section, QString("detail"));
            QVERIFY2(i.element.startsWith("field amount"), qPrintable(i.element));
            QCOMPARE(i.page, 1);
            QCOMPARE(i.text, QString("166,008,247.75"));
        }
    }

    // A long name wraps and pushes the next row down; kept to one line it
    // is cut with a visible ellipsis and reported.
    void textsWrapOrAreCutVisibly() {
        const QString name = "LABORATORY EXAMINATION 17 - WITH INTERPRETATION AND OFFICIAL RESULT";
        const QList<QVariantList> rows{{name, 1.0}, {"NEXT", 2.0}};
        // At 30 mm the name wraps at spaces, which raises no issue.
        auto wrapped = layoutAll(filled(oneColumn(30), {"name", "amount"}, rows));
        QVERIFY(wrapped->issues.isEmpty());
        QStringList lines;
        double nextY = 0, firstY = 0;
        for (const Text& t : texts(*wrapped, 0)) {
            if (t.text == "NEXT")
                nextY = t.y;
            else if (name.contains(t.text) && !t.text.isEmpty()) {
                if (lines.isEmpty())
                    firstY = t.y;
                lines << t.text;
            }
        }
        QVERIFY2(lines.size() >= 3, qPrintable(lines.join('|')));
        // Joining the lines with spaces must rebuild the name, so a wrap may drop only the spaces
        // at its breaks.
        QCOMPARE(lines.join(' '), name);
        // The next row starts below the last line, not one row height down.
        QVERIFY(nextY > firstY + (lines.size() - 1) * 9 * 1.25);

        // A word too long for its column is never broken silently.
        auto broken = layoutAll(filled(oneColumn(12), {"name", "amount"}, {{"UNIMPROVED", 1.0}}));
        QCOMPARE(broken->issues.size(), 1);
        QCOMPARE(broken->issues.first().kind, LayoutIssue::Broken);

        // The issue keeps the full name while the page shows a prefix ending in three dots.
        auto cut = layoutAll(filled(oneColumn(30, "oneline=\"true\""), {"name", "amount"}, rows));
        QCOMPARE(cut->issues.size(), 1);
        QCOMPARE(cut->issues.first().kind, LayoutIssue::Cut);
        QCOMPARE(cut->issues.first().text, name);
        const auto all = texts(*cut, 0);
        QVERIFY(std::any_of(all.begin(), all.end(), [](const Text& t) {
            return t.text.startsWith("LABORATORY") && t.text.endsWith("...");
        }));
    }

    // A code or a date is never split at its hyphen or slash: it moves to
    // the next line whole, or, wider than its column, is reported; a
    // hyphenated name still breaks at its hyphen.
    void codesStayWhole_data() {
        QTest::addColumn<QString>("text");
        // The column is sized to this prefix, so the whole text never fits on one line.
        QTest::addColumn<QString>("fits"); // what the column is just wide enough for
        QTest::addColumn<QString>("lines");
        QTest::addColumn<bool>("reported");
        QTest::newRow("hospital number after a name") << "PATIENT HN-0002363"
                                                      << "PATIENT HN-00"
                                                      << "PATIENT|HN-0002363" << false;
        QTest::newRow("bill reference wider than its column") << "B-O0023768"
                                                              << "O0023768"
                                                              << "" << true;
        QTest::newRow("date") << "ADMITTED 11/16/2026"
                              << "ADMITTED 11/16/"
                              << "ADMITTED|11/16/2026" << false;
        QTest::newRow("hyphenated name") << "MCDONALD-O'HARA"
                                         << "MCDONALD-O'H"
                                         << "MCDONALD-|O'HARA" << false;
    }
    void codesStayWhole() {
        QFETCH(QString, text);
        QFETCH(QString, fits);
        QFETCH(QString, lines);
        QFETCH(bool, reported);
        FontSpec font;
        font.size = 9;
        // Measured width in points plus 0.2 pt of slack, converted at 25.4 mm per 72 pt. For
        // example, if "PATIENT HN-00" measures 60 pt, the column is 60.2 * 25.4 / 72 ≈ 21.24 mm.
        const double mm = (TextMetrics::of(font).width(fits) + 0.2) * 25.4 / 72;
        auto doc = layoutAll(filled(oneColumn(mm), {"name", "amount"}, {{text, 1.0}}));
        QStringList shown;
        // The amount 1.00 appears on every row, so it is left out of the compared lines.
        for (const Text& t : texts(*doc, 0))
            if (t.text != "1.00")
                shown << t.text;
        // "B-O0023768" fits neither whole nor as "B-", so it is reported. "MCDONALD-O'HARA" breaks
        // after its hyphen, which stays on the first line.
        QCOMPARE(doc->issues.size(), reported ? 1 : 0);
        if (reported)
            QCOMPARE(doc->issues.first().kind, LayoutIssue::Broken);
        else
            QCOMPARE(shown.join('|'), lines);
    }

    // A page that goes on with a group or a subreport opens with its title
    // and headings, marked as continued, whatever section holds them; on the
    // sheet a subreport's block is titled before its headings, which are the
    // page's captions, and a subreport without rows leaves no block.
    void continuedPagesSayWhatTheyHold() {
        // Rows group by dept, headed by the dept value. The first subreport has a group header
        // with its own title and headings, and the second has a plain header.
        const QByteArray xml =
            R"XML(<report units="mm" size="9" continued="{CompanyName} - Fit report (continued)">
  <table alias="t" location="A.b.c"/>
  <query>SELECT dept, name, amount FROM t</query>
  <columns>
    <column field="name" heading="Name" width="60"/>
    <column field="amount" heading="Amount" width="30" format="#,##0.00" total="sum"/>
  </columns>
  <group field="dept" heading="{dept}"/>
  <subreport name="Doctors">
    <table alias="d" location="A.b.d"/>
    <query>SELECT part, doctor, fee FROM d</query>
    <group field="part">
      <header height="12">
        <text x="0" y="0" size="11" bold="true">Doctors' Fees</text>
        <text x="0" y="6" w="60" bold="true">Doctor</text>
        <text x="60" y="6" w="30" align="right" bold="true">Prof. Fee</text>
      </header>
    </group>
    <detail height="5">
      <field name="doctor" x="0" w="60"/>
      <field name="fee" x="60" w="30" format="#,##0.00" align="right"/>
    </detail>
  </subreport>
  <subreport name="Nothing">
    <table alias="n" location="A.b.n"/>
    <query>SELECT item, fee FROM n</query>
    <header height="6"><text x="0" y="0" w="60">Nothing here</text></header>
    <detail height="5">
      <field name="item" x="0" w="60"/>
      <field name="fee" x="60" w="30" format="#,##0.00" align="right"/>
    </detail>
  </subreport>
</report>)XML";
        // With 80 rows per department each group runs over pages, and 150 fees make the Doctors
        // subreport do the same.
        QList<QVariantList> rows, fees;
        for (const char* dept : {"LABORATORY", "X-RAY"})
            for (int i = 0; i < 80; ++i)
                rows << QVariantList{dept, QString("%1 ROW %2").arg(dept).arg(i), 1.0};
        for (int i = 0; i < 150; ++i)
            fees << QVariantList{"doctors", QString("DR. %1").arg(i), 10.0};
        FilledReport r = filled(xml, {"dept", "name", "amount"}, rows);
        // Subreports and placements pair by position, so index i must match the template's
        // subreport order.
        auto part = [&](int i, const QStringList& columns, const QList<QVariantList>& data) {
            FilledReport sub;
            sub.tmpl = r.tmpl->subreports[i].body;
            sub.columns = columns;
            sub.rows = std::make_shared<QList<QVariantList>>(data);
            r.subreports << sub;
            r.subreportPlacements << "footer";
        };
        part(0, {"part", "doctor", "fee"}, fees);
        // Nothing gets no rows, so it must leave no block on the sheet.
        part(1, {"item", "fee"}, {});
        auto doc = layoutAll(r);
        QVERIFY(doc->pageCount() >= 5);
        QVERIFY(doc->issues.isEmpty());
        QStringList sheet;
        for (const SheetRow& row : doc->sheetRows) {
            QStringList cells;
            for (int c = 0; c < doc->sheetColumnCount(); ++c)
                cells << doc->sheetCell(row, c).toString();
            // Each sheet row prints as "part:cells". Part 0 is the main report and 1 and 2 are the
            // subreports in order; a fee of 10.0 prints as "10".
            sheet << QString::number(row.part) + ":" + cells.join('|');
        }
        // Keeps the first four lines of parts 1 to 9. The check below needs the title alone, then
        // the headings, then DR. 0.
        const QString blocks = sheet.filter(QRegularExpression("^[1-9]:")).mid(0, 4).join('\n');
        QVERIFY2(blocks.startsWith("1:Doctors' Fees|\n1:Doctor|Prof. Fee\n1:DR. 0|10"),
                 qPrintable(blocks));
        QVERIFY2(!sheet.join('\n').contains("\n2:"), qPrintable(blocks));

        int continuedGroups = 0, continuedDoctors = 0;
        // Starts at the second page, since the first page can hold no continuation.
        for (int p = 1; p < doc->pageCount(); ++p) {
            QStringList words;
            for (const Text& t : texts(*doc, p))
                words << t.text;
            const QString where = QString("page %1: %2").arg(p + 1).arg(words.mid(0, 8).join('|'));
            // Finds the page's first data row; a page with none, such as one holding only totals,
            // is skipped.
            const auto firstRow = std::find_if(words.begin(), words.end(), [](const QString& w) {
                return w.contains(" ROW ") || w.startsWith("DR. ");
            });
            if (firstRow == words.end())
                continue;
            const qsizetype at = firstRow - words.begin();
            if (firstRow->startsWith("DR. ")) {
                // A page opening on DR. 0, or on a group's ROW 0, starts that part rather than
                // continuing it, so it is not checked.
                if (*firstRow == "DR. 0")
                    continue;
                ++continuedDoctors;
                QVERIFY2(words.mid(0, at).contains("Doctors' Fees (continued)") &&
                             words.mid(0, at).contains("Prof. Fee"),
                         qPrintable(where));
            } else if (!firstRow->endsWith(" ROW 0")) {
                ++continuedGroups;
                // The first word of a row is its department, e.g. "X-RAY" from "X-RAY ROW 12".
                const QString dept = firstRow->section(' ', 0, 0);
                QVERIFY2(words.mid(0, at).contains(dept + " (continued)") &&
                             words.mid(0, at).contains("Amount"),
                         qPrintable(where));
            }
        }
        // Requires at least two continued pages of each kind, so the loop cannot pass by checking
        // nothing.
        QVERIFY(continuedGroups >= 2);
        QVERIFY(continuedDoctors >= 2);
    }

    // A subreport that runs over pages: each of its pages opens with the
    // report's one line and its own headings, never the main report's; its
    // title and headings never stand alone at a page foot.
    void subreportKeepsItsHeadingsOnItsPages() {
        // The continued line adds {?Period}, which the test expects to read 11/2026.
        const QByteArray xml =
            R"XML(<report units="mm" size="9" continued="{CompanyName} - Fit report {?Period} (continued)">
  <table alias="t" location="A.b.c"/>
  <parameter name="Period"/>
  <query>SELECT name, amount FROM t</query>
  <columns>
    <column field="name" heading="Main name" width="60"/>
    <column field="amount" heading="Main amount" width="30" format="#,##0.00" total="sum"/>
  </columns>
  <subreport name="Doctors">
    <table alias="d" location="A.b.d"/>
    <query>SELECT doctor, fee FROM d</query>
    <header height="12">
      <text y="0" size="11" bold="true">Doctors' fees</text>
      <text x="0" y="6" w="60" bold="true">Doctor</text>
      <text x="60" y="6" w="30" align="right" bold="true">Fee</text>
    </header>
    <detail height="5">
      <field name="doctor" x="0" w="60"/>
      <field name="fee" x="60" w="30" format="#,##0.00" align="right"/>
    </detail>
  </subreport>
</report>)XML";
        // 3 main rows start the subreport on the first page. 46 to 50 move its start one row at a
        // time, and each layout must pass the same checks.
        for (const int mainRows : {3, 46, 47, 48, 49, 50}) {
            QList<QVariantList> rows, fees;
            for (int i = 0; i < mainRows; ++i)
                rows << QVariantList{QString("ROW %1").arg(i), 1.0};
            for (int i = 0; i < 150; ++i)
                fees << QVariantList{QString("DR. %1").arg(i), 10.0};
            FilledReport r = filled(xml, {"name", "amount"}, rows);
            FilledReport sub;
            sub.tmpl = r.tmpl->subreports.first().body;
            sub.columns = {"doctor", "fee"};
            sub.rows = std::make_shared<QList<QVariantList>>(fees);
            r.subreports << sub;
            r.subreportPlacements << "footer";
            auto doc = layoutAll(r);
            QVERIFY(doc->pageCount() >= 3);
            QVERIFY(doc->issues.isEmpty());
            for (int p = 0; p < doc->pageCount(); ++p) {
                const Page& page = doc->page(p);
                // Checked only when both values are non-negative; they must then be equal.
                QVERIFY2(page.headerPart < 0 || page.firstPart < 0 ||
                             page.headerPart == page.firstPart,
                         qPrintable(QString("%1 rows, page %2").arg(mainRows).arg(p + 1)));
                const auto all = texts(*doc, p);
                QStringList words;
                for (const Text& t : all)
                    words << t.text;
                // On later pages the continued line must be the first text, with the company and
                // the period filled in.
                if (p > 0)
                    QCOMPARE(words.value(0),
                             QString("Harbour General - Fit report 11/2026 (continued)"));
                else
                    QVERIFY(!words.join(' ').contains("(continued)"));
                const bool doctorsHere = words.join(' ').contains("DR. ");
                const bool mainRowsHere = words.join(' ').contains("ROW ");
                // A page of doctors alone, other than the one with the grand total, must carry the
                // subreport's "Doctor" heading and never the main "Main name".
                if (doctorsHere && !mainRowsHere && !words.contains("Grand Total")) {
                    QVERIFY2(words.contains("Doctor") && !words.contains("Main name"),
                             qPrintable(QString("%1 rows, page %2: %3")
                                            .arg(mainRows)
                                            .arg(p + 1)
                                            .arg(words.mid(0, 6).join('|'))));
                }
                // The title may appear only on a page that also holds a doctor row.
                if (words.contains("Doctors' fees"))
                    QVERIFY2(
                        doctorsHere,
                        qPrintable(
                            QString("%1 rows: title alone on page %2").arg(mainRows).arg(p + 1)));
            }
        }
    }

    // The sheet carries the subreport as a titled block with its own
    // headings, and footer figures beside their labels; the CSV keeps the
    // main table only.
    void spreadsheetsCarryBlocksAndLabels() {
        // The footer counts names beside a label; shares are fractions formatted 0.0%.
        const QByteArray xml = R"XML(<report units="mm" size="9">
  <table alias="t" location="A.b.c"/>
  <query>SELECT name, amount FROM t</query>
  <columns>
    <column field="name" heading="Name" width="60"/>
    <column field="amount" heading="Amount" width="30" format="#,##0.00" total="sum"/>
  </columns>
  <footer height="6">
    <text x="0" y="2" w="40">Patients:</text>
    <total field="name" func="count" x="40" y="2" w="20"/>
  </footer>
  <subreport name="Shares">
    <table alias="d" location="A.b.d"/>
    <query>SELECT doctor, share FROM d</query>
    <header height="12">
      <text y="0">Shares by doctor</text>
      <text x="0" y="6" w="60">Doctor</text>
      <text x="60" y="6" w="30" align="right">Share</text>
    </header>
    <detail height="5">
      <field name="doctor" x="0" w="60"/>
      <field name="share" x="60" w="30" format="0.0%" align="right"/>
    </detail>
  </subreport>
</report>)XML";
        FilledReport r = filled(xml, {"name", "amount"}, {{"ANN", 10.0}, {"BOB", 20.0}});
        FilledReport sub;
        sub.tmpl = r.tmpl->subreports.first().body;
        sub.columns = {"doctor", "share"};
        sub.rows = std::make_shared<QList<QVariantList>>(
            QList<QVariantList>{{"DR. CRUZ", 0.4116}, {"DR. LIM", 0.5884}});
        r.subreports << sub;
        r.subreportPlacements << "footer";
        auto doc = layoutAll(r);
        QStringList sheet;
        for (const SheetRow& row : doc->sheetRows) {
            QStringList cells;
            for (int c = 0; c < doc->sheetColumnCount(); ++c)
                cells << doc->sheetCell(row, c).toString();
            sheet << QString::number(row.part) + ":" + cells.join('|');
        }
        const QString all = sheet.join('\n');
        // 30 is 10 + 20. The count 2 must share a sheet row with its label "Patients:".
        QVERIFY2(all.contains("0:Grand Total|30"), qPrintable(all));
        QVERIFY2(all.contains("0:Patients:|2"), qPrintable(all));
        // The sheet holds the raw 0.4116 rather than 41.2%; the next check finds the format kept
        // for column 1 of part 1.
        QVERIFY2(all.contains("1:Shares by doctor|\n1:Doctor|Share\n1:DR. CRUZ|0.4116"),
                 qPrintable(all));
        QCOMPARE(doc->sheetFormatsOf(1).value(1), QString("0.0%"));

        QTemporaryDir dir;
        writeCsv(*doc, dir.filePath("r.csv"));
        QFile csv(dir.filePath("r.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(csv.readAll());
        // The CSV has the main rows, e.g. "ANN,10", and no subreport row.
        QVERIFY2(text.contains("ANN,10") && !text.contains("DR. CRUZ"), qPrintable(text));
    }

    // A free-form report's sheet is headed as its page is, not by column names.
    void freeFormSheetHeadingsComeFromThePage() {
        const QByteArray xml = R"XML(<report units="mm">
  <table alias="t" location="A.b.c"/>
  <query>SELECT patient_name, amount_due FROM t</query>
  <pageheader height="6">
    <text x="0" w="50">Patient</text>
    <text x="60" w="30" align="right">Balance due</text>
  </pageheader>
  <detail height="5">
    <field name="patient_name" x="0" w="50"/>
    <field name="amount_due" x="60" w="30"/>
  </detail>
</report>)XML";
        auto t = parseTemplate(xml, "form.rpt");
        // The headings are the page header's texts in the order given, not patient_name and
        // amount_due.
        QCOMPARE(t->sheetHeadings, QStringList({"Patient", "Balance due"}));
    }

    // Rules end at the right margin, whatever the units: the program's own
    // templates laid out without rows, and a detail rule of one without an end.
    void everyRuleEndsAtTheRightMargin() {
        QList<FilledReport> reports;
        // Each .rpt under REPORTS is laid out with no rows; at least 40 must load, so an empty or
        // wrong folder fails rather than checking nothing.
        const QDir folder(qEnvironmentVariable("PELMAR_SOURCE_DIR") + "/REPORTS");
        for (const QString& name : folder.entryList({"*.rpt"}))
            reports << withoutRows(loadTemplate(folder.filePath(name)));
        QVERIFY(reports.size() >= 40);
        // The line has neither x nor w, so its ends come from the layout; the margin of 20 tests a
        // non-default right edge.
        reports << filled(R"XML(<report units="mm" margin="20">
  <table alias="t" location="A.b.c"/>
  <query>SELECT name FROM t</query>
  <detail height="6"><field name="name" x="0" w="50"/><line y="5.5"/></detail>
</report>)XML",
                          {"name"}, {{"Ann"}, {"Bob"}});
        int rules = 0;
        QStringList past;
        for (const FilledReport& r : reports) {
            std::shared_ptr<Document> doc;
            try {
                // A layout error fails the test with the template's title instead of escaping the
                // slot.
                doc = layoutAll(r);
            } catch (const Error& e) {
                QFAIL(qPrintable(r.tmpl->title + ": " + e.description()));
            }
            const double right = doc->pageWidth - r.tmpl->marginRight;
            for (int i = 0; i < doc->pageCount(); ++i) {
                for (const Prim& p : doc->page(i).prims) {
                    if (p.type != Prim::Line)
                        continue;
                    ++rules;
                    // A negative width counts as 0, so only the start of a leftward rule is
                    // checked against the right edge. Both edges allow 0.5 in the page's units.
                    if (p.x + std::max(0.0f, p.w) > right + 0.5 || p.x < r.tmpl->marginLeft - 0.5)
                        past << QStringLiteral("%1 page %2: %3 to %4, margin at %5")
                                    .arg(r.tmpl->title)
                                    .arg(i + 1)
                                    .arg(p.x)
                                    .arg(p.x + p.w)
                                    .arg(right);
                }
            }
        }
        // At least 40 rules in all, so the margin check covers real rules.
        QVERIFY(rules >= 40);
        QVERIFY2(past.isEmpty(), qPrintable(past.join('\n')));
    }
};

// QTEST_MAIN supplies main() to run every FitTest slot; the moc include is needed because Q_OBJECT
// is declared in this .cpp.
QTEST_MAIN(FitTest)
#include "tst_engine_fit.moc"
