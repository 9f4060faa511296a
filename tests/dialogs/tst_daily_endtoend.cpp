// The daily dialogs on the real report routines and the test database: the
// preset export of a daily report writes a spreadsheet that reads back with
// the report's rows, and Print without a printer ends the batch with a
// message while the window stays.  The engine's own small template stands in
// for the product templates, which are tested with their own data.

#include "../engine/EngineFixture.h"
#include "RecordingReports.h"
#include "SkipOrFail.h"
#include "UiDriver.h"
#include "dialogs/daily/FrmEndOfDay.h"
#include "dialogs/daily/FrmReportDateOthers.h"
#include "engine/Report.h"
#include "platform/Error.h"
#include "platform/SessionContext.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/StatementLayer.h"
#include "reporting/DailySummaries.h"
#include "reporting/ReportPrinter.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace pelmar;
using namespace pelmar::test;

class DailyEndToEndTest : public QObject {
    Q_OBJECT
    QTemporaryDir home_;

private slots:
    void initTestCase() {
        startOnEngineFixture();
        // The common desktop maps to this home's desktop.
        qputenv("HOME", home_.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home_.path() + "/config").toUtf8());
        // The program's own templates, as installed next to it.
        session().ReportsFolder = qEnvironmentVariable("PELMAR_SOURCE_DIR") + "\\REPORTS";
        session().CompanyName = "St. Brigid's Test Hospital";
        session().CompanyAddress = "12 Harbour Road";
        session().ServerDate = QDateTime(QDate(2012, 3, 15), QTime(9, 30));
    }

    void presetExportWritesTheSpreadsheet() {
        auto* dialog = ReportDialog::open<FrmReportDateOthers>(QString("8"));
        dialog->picker()->setDate(QDate(2012, 3, 15));
        QPointer<FrmReportDateOthers> alive(dialog);
        dialog->cmdOptions_Click(0);
        QTRY_VERIFY(!alive);
        auto report = session().CurrentReport;
        QVERIFY(report);
        QVERIFY(report->templatePath().endsWith("DailyDepartmentalCollection.rpt"));
        report->ExportReport(false); // the viewer's export button
        const QString xls = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) +
                            "/CASH Collection Summary 03-15-2012.xls";
        QVERIFY2(QFile::exists(xls), qPrintable(xls));
        // The day's collections as the fixture holds them: a figure of each
        // section and the grand total, numbers as numbers.
        const QString rows = xlsRows(xls).join('\n');
        for (const char* cell :
             {"T:In-Patient Billing", "N:12050.0", "T:Laboratory", "N:1450.0", "N:13500.0"})
            QVERIFY2(rows.contains(cell), qPrintable(QString(cell) + " in:\n" + rows));
    }

    // The run's statements on the real procedures: the totals reach the
    // template cash before charge, as the fixture documents them.
    void summaryTotalsFromTheDatabase_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("prepare");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("values");
        QTest::newRow("discharges 03/15/2012")
            << int(DailySummaryKind::Discharges) << true << "03/15/2012"
            << "2|1|22100|27370|1200|5000";
        QTest::newRow("services 03/15/2012, as the batch runs it")
            << int(DailySummaryKind::Services) << false << "03/15/2012"
            << "1|1|1450|600|0|200";
        QTest::newRow("discharges 03/17/2012, nothing computed")
            << int(DailySummaryKind::Discharges) << true << "03/17/2012"
            << "0|0|0|0|0|0";
    }

    void summaryTotalsFromTheDatabase() {
        QFETCH(int, kind);
        QFETCH(bool, prepare);
        QFETCH(QString, day);
        QFETCH(QString, values);
        const TestDatabase m = TestDatabase::member();
        SqlConnection connection({m.host, m.port, m.database, m.user, m.password});
        connection.open();
        ConnectionStatementRunner runner(connection);
        StatementRunner* previous = setStatementRunner(&runner);
        RecordingReports reports;
        try {
            RunDailySummary(DailySummaryKind(kind), day, prepare);
        } catch (const Error& error) {
            setStatementRunner(previous);
            QFAIL(qPrintable(error.description()));
        }
        setStatementRunner(previous);
        QCOMPARE(reports.opened.size(), 1);
        QStringList texts;
        for (const QVariant& v : reports.opened[0].parameterValues.mid(3))
            texts << v.toString();
        QCOMPARE(texts.join('|'), values);
    }

    void printWithoutAPrinterKeepsTheBatchWindow() {
        if (!QPrinterInfo::availablePrinters().isEmpty())
            PELMAR_SKIP_CASE_OR_FAIL("a printer is installed here");
        reportPrinter().setOutputFileName({});
        auto* window = ReportDialog::open<FrmEndOfDay>();
        QTest::mouseClick(window->box(8), Qt::LeftButton);
        QTest::mouseClick(window->box(2), Qt::LeftButton);
        MessageBoxSeen seen;
        answerMessageBox("OK", &seen);
        QTest::mouseClick(window->runButton(0), Qt::LeftButton);
        QVERIFY(seen.shown);
        // The report by the caption it is shown under, not by a file path;
        // and where to choose a printer.
        QVERIFY2(seen.text.startsWith("The report \"Daily Admission Logbook\" was not printed: "
                                      "no printer is installed"),
                 qPrintable(seen.text));
        QVERIFY2(!seen.text.contains(".rpt") && seen.text.contains("File > Print Setup"),
                 qPrintable(seen.text));
        QVERIFY(window->isVisible());
        QVERIFY(window->box(2)->isChecked() && window->box(8)->isChecked());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        window->close();
    }
};

QTEST_MAIN(DailyEndToEndTest)
#include "tst_daily_endtoend.moc"
