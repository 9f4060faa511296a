// Every name prints in the PDF: the Liberation fonts (DejaVu for letters they
// lack) are embedded as subsets with a ToUnicode map, so pdftotext reads the
// names back; each word is as wide in the PDF as the layout measured it; the
// subset keeps the outlines it needs; a print to a PDF file is the engine's.

#include "EngineFixture.h"
#include "EngineTables.h"
#include "SkipOrFail.h"
#include "engine/Document.h"
#include "engine/PdfFonts.h"
#include "engine/Report.h"
#include "engine/TextMetrics.h"
#include "platform/SessionContext.h"
#include "reporting/ReportPrinter.h"
#include "reporting/ReportRoutines.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QPrinter>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace pelmar;
using namespace pelmar::engine;
using namespace pelmar::test;

namespace {

const QStringList kNames = {"Nguyễn Thị Ánh", "Παπαδοπούλου Ελένη", "ნინო ბერიძე", "Łukasz Żółć"};

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>")
            .arg(program, QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class FontsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TableRowsInUse> tables_;
    QTemporaryDir dir_;

    std::shared_ptr<Report> openNames() {
        session().CompanyName = QStringLiteral("St. Brigid's Test Hospital");
        OpenReport(engineTemplates() + "/names.rpt", "Reports", {});
        return session().CurrentReport;
    }

private slots:
    void initTestCase() { tables_ = startOnEngineTables(); }

    void namesBeyondOneCodePageReadBackFromThePdf() {
        auto report = openNames();
        const QString file = dir_.filePath("names.pdf");
        report->exportTo(file, FormatPdf);
        const QString text = pdfText(file);
        for (const QString& name : kNames + QStringList{"St. Brigid's Test Hospital", "1,520.75"})
            QVERIFY2(text.contains(name),
                     qPrintable(QStringLiteral("missing \"%1\" in:\n%2").arg(name, text)));
        QVERIFY2(!text.contains('?'), qPrintable(text));

        // Every font is an embedded subset with a map back to the letters.
        const QStringList fonts = run("pdffonts", {file}).split('\n', Qt::SkipEmptyParts).mid(2);
        QVERIFY2(fonts.size() >= 3, qPrintable(fonts.join('\n'))); // sans, bold, DejaVu
        bool fallback = false;
        for (const QString& line : fonts) {
            QVERIFY2(QRegularExpression(
                         R"(^[A-Z]{6}\+\S+\s+CID TrueType\s+Identity-H\s+yes\s+yes\s+yes)")
                         .match(line)
                         .hasMatch(),
                     qPrintable(line));
            fallback |= line.contains("DejaVu");
        }
        QVERIFY2(fallback, qPrintable(fonts.join('\n')));
    }

    // Each word takes in the PDF the width the layout gave it, so right
    // alignment and clipping hold for every script.
    void wordsAreAsWideAsTheLayoutMeasured() {
        auto report = openNames();
        const QString file = dir_.filePath("bbox.pdf");
        report->exportTo(file, FormatPdf);
        const QString html = run("pdftotext", {"-bbox", file, "-"});
        const TextMetrics& m = TextMetrics::of(FontSpec{});
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(1000);
        font.setKerning(false);
        const QFontMetricsF screen(font);
        QRegularExpression word(
            R"re(<word xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">([^<]+)</word>)re");
        int checked = 0;
        for (const QString& name : kNames)
            for (const QString& w : name.split(' ')) {
                bool found = false;
                for (auto it = word.globalMatch(html); it.hasNext();) {
                    const auto match = it.next();
                    if (match.captured(3) != w)
                        continue;
                    found = true;
                    const double pdfWidth =
                        match.captured(2).toDouble() - match.captured(1).toDouble();
                    // ...and the screen's width of the word
                    QVERIFY2(qAbs(screen.horizontalAdvance(w) / 1000.0 * 9 - m.width(w)) < 0.05,
                             qPrintable(QStringLiteral("%1: %2 on screen, %3 laid out")
                                            .arg(w)
                                            .arg(screen.horizontalAdvance(w) / 1000.0 * 9)
                                            .arg(m.width(w))));
                    QVERIFY2(qAbs(pdfWidth - m.width(w)) < 0.05,
                             qPrintable(QStringLiteral("%1: %2 in the PDF, %3 laid out")
                                            .arg(w)
                                            .arg(pdfWidth)
                                            .arg(m.width(w))));
                    ++checked;
                }
                QVERIFY2(found, qPrintable(w + " not in\n" + html));
            }
        QCOMPARE(checked, 9);
    }

    // The subset keeps the outlines of the glyphs asked for, composite
    // accents with their parts, and drops the rest.
    void subsetKeepsTheOutlinesItNeeds() {
        QFont f(QStringLiteral("Liberation Sans"));
        f.setPixelSize(100);
        const QRawFont raw = QRawFont::fromFont(f);
        const QString letters = QStringLiteral("AÁễǺ");
        const QList<quint32> gids = raw.glyphIndexesForString(letters);
        std::vector<quint16> asked(gids.begin(), gids.end());
        const QByteArray data = subsetTrueType(raw, asked);
        QVERIFY(!data.isEmpty());
        const QRawFont sub(data, 100);
        QVERIFY(sub.isValid());
        for (int i = 0; i < gids.size(); ++i) {
            const QPainterPath a = raw.pathForGlyph(gids[i]), b = sub.pathForGlyph(gids[i]);
            QVERIFY2(!a.isEmpty() && a == b, qPrintable(letters.mid(i, 1)));
        }
        const quint32 z = raw.glyphIndexesForString(QStringLiteral("Z")).first();
        QVERIFY(!raw.pathForGlyph(z).isEmpty());
        QVERIFY(sub.pathForGlyph(z).isEmpty());
        QVERIFY(data.size() < raw.fontTable("glyf").size() / 4);
    }

    // Printing to a file writes the engine's own PDF (embedded fonts, every
    // name), only the pages asked for, with the report's page numbers.
    void printToAPdfFileIsTheEnginesPdf() {
        session().CompanyName = QStringLiteral("St. Brigid's Test Hospital");
        OpenReport(engineTemplates() + "/series.rpt", "Reports", {"300", "50"});
        auto report = session().CurrentReport;
        const int pages = report->document()->pageCount();
        QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
        QPrinter& printer = reportPrinter();
        const QString file = dir_.filePath("printed.pdf");
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        report->PrintReport(false, 1, true, 2, 3);
        printer.setOutputFileName({});
        const QString info = run("pdfinfo", {file});
        QVERIFY2(info.contains(QRegularExpression("Producer:\\s+Pelmar Reports")),
                 qPrintable(info));
        QVERIFY2(info.contains(QRegularExpression("Pages:\\s+2\\n")), qPrintable(info));
        const QString text = pdfText(file);
        QVERIFY2(text.contains(QStringLiteral("Page 2 of %1").arg(pages)) &&
                     text.contains(QStringLiteral("Page 3 of %1").arg(pages)) &&
                     !text.contains(QStringLiteral("Page 1 of")),
                 qPrintable(text));
    }
};

QTEST_MAIN(FontsTest)
#include "tst_engine_fonts.moc"
