// OpenReport, OpenSubreport and ShowReport against the test database:
// table binding, parameter values by position, the release rules of
// CurrentReport, the viewer windows and their export button.

#include "../engine/EngineFixture.h"
#include "RecordingReports.h"
#include "RecordingStatements.h"
#include "SkipOrFail.h"
#include "engine/Document.h"
#include "engine/Report.h"
#include "engine/ReportViewer.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/SessionContext.h"
#include "platform/Workspace.h"
#include "reporting/DepartmentRuns.h"
#include "reporting/ReportPrinter.h"
#include "reporting/ReportRoutines.h"
#include "reporting/ReportViewerWindows.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace pelmar;
using namespace pelmar::engine;
using namespace pelmar::test;

// All cases share the session's CurrentReport and the main workspace; init clears the report
// before each case, and every case that opens child viewers deletes the workspace's subwindows
// itself.
class RoutinesTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Built in initTestCase with a backslash separator, the way the dialogs build template paths,
    // so the path the audit log compares is the one the dialogs would pass.
    QString charges_;
    // Five values, one for each of the charges template's five parameter fields, in field order.
    const QVariantList values_{"03/01/2012", "03/31/2012", "12 Harbour Road", "Charges", "Note"};

    // Keeps the template's table order, so comparing the list also checks which table got which
    // location.
    QStringList locations(Report& r) {
        QStringList out;
        for (DatabaseTable* t : r.GetDatabaseTables())
            out << t->GetLocation();
        return out;
    }

    // Only subwindows whose widget is an FrmReportViewer are counted, so other MDI children cannot
    // shift the indexes the cases use.
    QList<FrmReportViewer*> childViewers() {
        QList<FrmReportViewer*> out;
        for (QMdiSubWindow* w : mainWorkspace()->subWindowList())
            if (auto* v = qobject_cast<FrmReportViewer*>(w->widget()))
                out << v;
        return out;
    }

private slots:
    void initTestCase() {
        startOnEngineFixture();
        session().CompanyName = QStringLiteral("St. Brigid's Test Hospital");
        charges_ = engineTemplates() + "\\charges.rpt"; // as the dialogs build it
        // Child viewers from ShowReport are added to this workspace, which all cases share.
        setMainWorkspace(new QMdiArea);
    }

    void init() {
        useTestLogOn();
        // Clearing it here keeps a report left over from an earlier or failed case from being
        // taken for the one this case opens.
        session().CurrentReport.reset();
    }

    void bindsEveryTableToTheNamedDatabase() {
        OpenReport(charges_, "BILLING", values_);
        auto report = session().CurrentReport;
        QVERIFY(report);
        QCOMPARE(report->companyName(), QString("St. Brigid's Test Hospital"));
        QCOMPARE(locations(*report),
                 QStringList({"BILLING.dbo.eng_charges", "BILLING.dbo.eng_departments"}));
        const TestDatabase m = TestDatabase::member();
        for (DatabaseTable* t : report->GetDatabaseTables())
            QCOMPARE(t->logOnInfo(), (LogOnInfo{m.host, "BILLING", m.user, m.password}));
        // Both tables are read from billing: its rows only.
        QCOMPARE(report->queryText(nullptr).count("\"billing\"."), 2);
        const auto doc = report->document();
        QStringList patients;
        for (const SheetRow& r : doc->sheetRows)
            if (r.kind == SheetRow::Detail && r.part == 0) // the main report's rows
                patients << doc->sheetCell(r, 0).toString();
        // The names come from the billing database in the order its rows print.
        QCOMPARE(patients, QStringList({"Bill Only", "Bea Ledger"}));
    }

    void locationWithoutDotFailsAtThatTable() {
        try {
            // nodot.rpt holds a table location without a dot; the error has to name both the bad
            // part of the location and the table it belongs to.
            OpenReport(engineTemplates() + "/nodot.rpt", "Billing", {});
            QFAIL("a location without a dot was bound");
        } catch (const Error& e) {
            QVERIFY2(e.description().startsWith("Invalid argument") &&
                         e.description().contains("\"b\"") &&
                         e.description().contains("eng_departments"),
                     qPrintable(e.description()));
        }
        // The half-bound report stays: the first table bound, the third untouched.
        auto report = session().CurrentReport;
        QVERIFY(report);
        // The second entry keeps its unbound location and the third keeps its own, which shows
        // that binding stops at the table that failed.
        QCOMPARE(locations(*report), QStringList({"Billing.dbo.eng_charges", "eng_departments",
                                                  "Reports.dbo.eng_departments"}));
        QVERIFY(report->GetDatabaseTables()[0]->isLoggedOn());
        QVERIFY(!report->GetDatabaseTables()[2]->isLoggedOn());
        // The next OpenReport replaces it.
        OpenReport(charges_, "Reports", values_);
        // A new OpenReport puts a new report object in CurrentReport instead of reusing the
        // half-bound one.
        QVERIFY(session().CurrentReport != report);
    }

    // The rows give more values than fields, fewer values than fields, and no values at all.
    void parameterValuesGoByPosition_data() {
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<int>("filled");
        QTest::newRow("7 values for 5 fields")
            << QVariantList{"03/01/2012", "03/31/2012", "Addr",   "Title",
                            "Note",       "extra 5",    "extra 6"}
            << 5;
        QTest::newRow("3 values for 5 fields")
            << QVariantList{"03/01/2012", "03/31/2012", "Addr"} << 3;
        QTest::newRow("none") << QVariantList{} << 0;
    }

    void parameterValuesGoByPosition() {
        QFETCH(QVariantList, values);
        QFETCH(int, filled);
        OpenReport(charges_, "Reports", values);
        const auto fields = session().CurrentReport->GetParameterFields();
        QCOMPARE(fields.size(), 5);
        for (int i = 0; i < fields.size(); ++i) {
            // Field i gets values[i] only when i < filled: with three values, fields 0 to 2 get a
            // value and fields 3 and 4 have none; with seven values, the two extra values are
            // dropped.
            QCOMPARE(fields[i]->hasCurrentValue(), i < filled);
            if (i < filled)
                QCOMPARE(fields[i]->currentValue(), values[i]);
        }
        // A field without a value prints empty; the report still runs.
        const auto doc = session().CurrentReport->document();
        QVERIFY(doc->pageCount() >= 1);
        QStringList titles;
        for (const SheetRow& r : doc->sheetRows)
            if (r.kind == SheetRow::Title)
                titles << r.cells.value(0).toString();
        // "Note" is the fifth value, so it appears as a title only when all five fields are
        // filled.
        QCOMPARE(titles.contains("Note"), filled >= 5);
        QVERIFY(!titles.join(' ').contains("extra"));
    }

    void wrongTypedValueNamesTheParameter() {
        try {
            // The text goes to position 0, the StartDate field, and the error has to name both the
            // parameter and the value it refused.
            OpenReport(charges_, "Reports", {"not a date"});
            QFAIL("a text was taken for a date");
        } catch (const Error& e) {
            QVERIFY2(e.description().contains("StartDate") &&
                         e.description().contains("not a date"),
                     qPrintable(e.description()));
        }
    }

    void openSubreportLeavesTheMainReport() {
        OpenReport(charges_, "Reports", values_);
        auto main = session().CurrentReport;
        // The subreport's tables and parameters are bound while CurrentReport still holds the main
        // report.
        OpenSubreport("Summary", "REPORTS", {"XR", "ignored"});
        QCOMPARE(session().CurrentReport, main);
        QCOMPARE(locations(*main),
                 QStringList({"Reports.dbo.eng_charges", "Reports.dbo.eng_departments"}));
        QCOMPARE(main->GetParameterFields()[0]->currentValue(), QVariant("03/01/2012"));
        // The subreport is opened as "Summary" and looked up as "summary", so the lookup succeeds
        // whatever the case of the name.
        Report* sub = main->GetSubreport("summary");
        QCOMPARE(locations(*sub), QStringList({"REPORTS.dbo.eng_charges"}));
        // The subreport is bound to REPORTS while the main report stays on Reports, so each call's
        // database applies only to what that call binds.
        QCOMPARE(sub->GetDatabaseTables()[0]->logOnInfo().database, QString("REPORTS"));
        QCOMPARE(sub->GetParameterFields()[0]->currentValue(), QVariant("XR"));
    }

    void failuresNameTemplateSubreportAndServer() {
        const QString missing = engineTemplates() + "\\Aging.rpt";
        try {
            OpenReport(missing, "Reports", {});
            QFAIL("a missing template opened");
        } catch (const Error& e) {
            // The message shows the path with native separators, so it is compared through
            // nativePath.
            QVERIFY2(e.description().contains(nativePath(missing)), qPrintable(e.description()));
        }
        OpenReport(charges_, "Reports", values_);
        try {
            OpenSubreport("Doctors", "Reports", {});
            QFAIL("a missing subreport opened");
        } catch (const Error& e) {
            QVERIFY2(e.description().contains("\"Doctors\"") &&
                         e.description().contains("charges.rpt"),
                     qPrintable(e.description()));
        }
        // With a refused log-on, the error has to say which server refused it.
        useTestLogOn("wrong password");
        try {
            OpenReport(charges_, "Reports", values_);
            QFAIL("a refused log-on went through");
        } catch (const Error& e) {
            QVERIFY2(e.description().contains(TestDatabase::member().host),
                     qPrintable(e.description()));
        }
    }

    void directPrintWithModalPrintsAndReleases() {
        OpenReport(charges_, "Reports", values_);
        // The printer is shared by the whole program, so the case sends it to a PDF file and
        // restores the native format afterwards for the cases that follow.
        QPrinter& printer = reportPrinter();
        const QString file = dir_.filePath("printed.pdf");
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        const int windowsBefore = int(QApplication::topLevelWidgets().size());
        // A direct print opens no window, so the count of top-level widgets stays the same, and
        // CurrentReport is released once the report is printed.
        ShowReport(true, "Never shown", true, true);
        QVERIFY(!session().CurrentReport);
        QCOMPARE(int(QApplication::topLevelWidgets().size()), windowsBefore);
        QVERIFY(pdfText(file).contains("Grand Total"));
        printer.setOutputFileName({});
        printer.setOutputFormat(QPrinter::NativeFormat);
    }

    void printingWithoutPrinterSaysSo() {
        // This case only means something on a machine without printers; otherwise the macro skips
        // or fails it.
        if (!QPrinterInfo::availablePrinters().isEmpty())
            PELMAR_SKIP_CASE_OR_FAIL("this machine has a printer");
        OpenReport(charges_, "Reports", values_);
        try {
            ShowReport(false, "x", true, false);
            QFAIL("printed without a printer");
        } catch (const Error& e) {
            QVERIFY2(e.description().contains("no printer"), qPrintable(e.description()));
        }
    }

    void twoChildViewersKeepTheirReportsAndExportThem() {
        // Deleting the old subwindows first means indexes 0 and 1 below are this case's two
        // viewers.
        for (QMdiSubWindow* w : mainWorkspace()->subWindowList())
            delete w;
        OpenReport(charges_, "Reports", values_);
        auto first = session().CurrentReport;
        ShowReport(false, "Monthly Laboratory Summary Report: Jan,2013", false, false);
        // The export options are set after the viewer is shown, so the export button has to read
        // them when it is clicked rather than when the viewer opens.
        first->GetExportOptions().SetExportFileName(dir_.filePath("first.xls"));
        first->GetExportOptions().SetExportDestination(1);
        first->GetExportOptions().SetExportFormat(29);
        OpenReport(charges_, "BILLING", values_);
        auto second = session().CurrentReport;
        // Per the checks below, true shows the group tree and enables it, while the first viewer's
        // false leaves it hidden.
        ShowReport(true, "  Second  ", false, false);
        // The process id in the name keeps parallel test runs from writing the same desktop file.
        const QString secondFile =
            QStringLiteral("C:\\Documents and Settings\\All Users\\Desktop\\engine-test-%1.xls")
                .arg(QCoreApplication::applicationPid());
        second->GetExportOptions().SetExportFileName(secondFile);
        second->GetExportOptions().SetExportDestination(1);
        second->GetExportOptions().SetExportFormat(29);

        const auto viewers = childViewers();
        QCOMPARE(viewers.size(), 2);
        QCOMPARE(viewers[0]->report(), first);
        QCOMPARE(viewers[1]->report(), second);
        QCOMPARE(session().CurrentReport, second);
        QCOMPARE(mainWorkspace()->subWindowList()[0]->windowTitle(),
                 QString("Monthly Laboratory Summary Report: Jan,2013"));
        QCOMPARE(mainWorkspace()->subWindowList()[1]->windowTitle(), QString("  Second  "));
        // At least one of the two subwindows is maximized.
        QVERIFY(mainWorkspace()->subWindowList()[0]->isMaximized() ||
                mainWorkspace()->subWindowList()[1]->isMaximized());
        QVERIFY(!viewers[0]->viewer()->isGroupTreeShown());
        QVERIFY(viewers[1]->viewer()->isGroupTreeShown() &&
                viewers[1]->viewer()->isGroupTreeEnabled());
        QCOMPARE(viewers[0]->viewer()->viewerStartOption(), 1);

        // Each export button writes its own report to its own preset file.
        viewers[0]->viewer()->exportReport();
        viewers[1]->viewer()->exportReport();
        // Each file holds a row that only its own report's database returns, which shows that each
        // button exported its own report.
        QVERIFY(xlsRows(dir_.filePath("first.xls")).join('\n').contains("T:Ann Lee"));
        const QString desktopFile = nativePath(secondFile);
        QVERIFY2(xlsRows(desktopFile).join('\n').contains("T:Bill Only"), qPrintable(desktopFile));
        // This file is outside the temporary folder, so nothing else removes it.
        QFile::remove(desktopFile);
        for (QMdiSubWindow* w : mainWorkspace()->subWindowList())
            delete w;
        QCOMPARE(session().CurrentReport, second); // closing a child viewer changes nothing
    }

    void modalViewerReleasesCurrentReportWhenClosed() {
        OpenReport(charges_, "Reports", values_);
        QString seenTitle;
        int seenPages = 0;
        // A modal ShowReport blocks in its own event loop; the timer checks every 20 ms for the
        // modal viewer, records its title and page count, and closes it so that ShowReport
        // returns.
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* w = qobject_cast<FrmReportViewerModal*>(QApplication::activeModalWidget());
            if (!w)
                return;
            poll.stop();
            seenTitle = w->windowTitle();
            seenPages = w->viewer()->pageCount();
            w->close();
        });
        poll.start(20);
        ShowReport(false, "Aging Report: as of 03/31/2012", false, true);
        QCOMPARE(seenTitle, QString("Aging Report: as of 03/31/2012"));
        QCOMPARE(seenPages, 1);
        // Closing the modal viewer releases CurrentReport.
        QVERIFY(!session().CurrentReport);
    }

    void showingNothingIsAClearError() {
        session().CurrentReport.reset();
        // Both the print path and the view path must refuse when there is no report.
        for (bool directPrint : {true, false}) {
            try {
                ShowReport(false, "x", directPrint, false);
                QFAIL("showed no report");
            } catch (const Error& e) {
                QVERIFY2(e.description().contains("no report"), qPrintable(e.description()));
            }
        }
    }

    void everyOpenShowPrintAndExportIsAudited() {
        // Records one audit entry for each open, show, export and print while it lives, in call
        // order.
        RecordingStatements audit;
        OpenReport(charges_, "Reports", values_);
        OpenSubreport("Summary", "Reports", {"LB"});
        ShowReport(false, "Audited", false, false);
        session().CurrentReport->exportTo(dir_.filePath("audited.csv"), FormatCsv);
        QPrinter& printer = reportPrinter();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir_.filePath("audited.pdf"));
        ShowReport(false, "x", true, false);
        printer.setOutputFileName({});
        QStringList actions;
        for (const auto& e : audit.log)
            actions << e.action;
        // Opening a subreport is logged as a second "open", and its detail names the subreport.
        QCOMPARE(actions, QStringList({"open", "open", "show", "export", "print"}));
        QCOMPARE(audit.log[0].templatePath, charges_);
        QCOMPARE(audit.log[0].database, QString("Reports"));
        QCOMPARE(audit.log[0].parameters,
                 QStringList({"03/01/2012", "03/31/2012", "12 Harbour Road", "Charges", "Note"}));
        QCOMPARE(audit.log[1].detail, QString("subreport Summary"));
        QCOMPARE(audit.log[2].detail, QString("Audited"));
        for (QMdiSubWindow* w : mainWorkspace()->subWindowList())
            delete w;
    }

    // A daily department run printed while another report is on screen:
    // the paper carries the day's rows, and the report is let go after it.
    void dailyDepartmentRunPrintsItsOwnReportAndLetsItGo() {
        // RunDailyDepartmentReport finds its template under ReportsFolder, so the folder is set
        // for the run and restored afterwards.
        const QString folder = session().ReportsFolder;
        session().ReportsFolder = qEnvironmentVariable("PELMAR_SOURCE_DIR") + "\\REPORTS";
        session().CompanyAddress = "12 Harbour Road";
        OpenReport(charges_, "Reports", values_);
        ShowReport(false, "Charges on screen", false, false);
        const auto onScreen = session().CurrentReport;
        QPrinter& printer = reportPrinter();
        const QString file = dir_.filePath("daily.pdf");
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        // The last argument prints directly, so the daily report goes to the PDF the shared
        // printer points at.
        RunDailyDepartmentReport("03/15/2012", "03/15/2012", "XR",
                                 "Daily X-Ray Examination Logbook", true);
        printer.setOutputFileName({});
        printer.setOutputFormat(QPrinter::NativeFormat);
        session().ReportsFolder = folder;
        const QString text = pdfText(file);
        QVERIFY2(text.contains("Daily X-Ray Examination Logbook") &&
                     text.contains("CHEST X-RAY PA") && !text.contains("Ann Lee"),
                 qPrintable(text));
        QVERIFY(!session().CurrentReport);
        // The child viewer still shows the charges report even though CurrentReport was released
        // by the daily run.
        QCOMPARE(childViewers().last()->viewer()->reportSource(), onScreen);
        for (QMdiSubWindow* w : mainWorkspace()->subWindowList())
            delete w;
    }

    // The dialogs' tests run on the recording double, so it must keep and
    // release CurrentReport as these routines do, and fail where they fail.
    void recordingDoubleKeepsCurrentReportAsTheRoutinesDo() {
        QPrinter& printer = reportPrinter();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir_.filePath("contract.pdf"));
        // Closes each modal viewer as soon as it appears, so the modal step inside run can return.
        QTimer closeModal;
        connect(&closeModal, &QTimer::timeout, this, [] {
            if (auto* w = qobject_cast<FrmReportViewerModal*>(QApplication::activeModalWidget()))
                w->close();
        });
        closeModal.start(20);
        // run makes the same calls both times and notes after each step whether CurrentReport is
        // held; it runs once on the real routines and once while the recording double is alive.
        const auto run = [&] {
            QStringList seen;
            const auto state = [&](const QString& step) {
                seen << step + (session().CurrentReport ? ": kept" : ": released");
            };
            OpenReport(charges_, "Reports", values_);
            state("open");
            ShowReport(false, "child", false, false);
            state("child viewer");
            ShowReport(false, "printed", true, false);
            state("direct print");
            OpenReport(charges_, "Reports", values_);
            ShowReport(false, "modal", false, true);
            state("modal viewer");
            try {
                // The modal viewer has just released the report, so there is no main report for
                // this subreport and the call has to be refused.
                OpenSubreport("Summary", "Reports", {"LB"});
                seen << "subreport without a report: opened";
            } catch (const Error&) {
                seen << "subreport without a report: refused";
            }
            return seen;
        };
        const QStringList real = run();
        QStringList recorded;
        {
            // Scoped to this block, so the double is in effect only for the second run.
            RecordingReports rec;
            recorded = run();
        }
        printer.setOutputFileName({});
        printer.setOutputFormat(QPrinter::NativeFormat);
        for (QMdiSubWindow* w : mainWorkspace()->subWindowList())
            delete w;
        // Checked before the literal list, so a difference between the double and the routines is
        // reported as such.
        QCOMPARE(recorded, real);
        QCOMPARE(real,
                 (QStringList{"open: kept", "child viewer: kept", "direct print: released",
                              "modal viewer: released", "subreport without a report: refused"}));
    }
};

QTEST_MAIN(RoutinesTest)
#include "tst_reporting_routines.moc"
