// The viewer: the first page before the whole report is laid out, the group
// tree leading to pages, search, zoom; the progress window and its clip.

#include "EngineFixture.h"
#include "EngineTables.h"
#include "FileCopyClip.h"
#include "SkipOrFail.h"
#include "engine/Document.h"
#include "engine/Exporters.h"
#include "engine/Report.h"
#include "engine/ReportViewer.h"
#include "platform/Error.h"
#include "platform/SessionContext.h"
#include "reporting/ProgressWindow.h"
#include "reporting/ReportRoutines.h"

#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace pelmar;
using namespace pelmar::engine;
using namespace pelmar::test;

class ViewerTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TableRowsInUse> tables_;

    std::unique_ptr<ReportViewer> view(int rows, int size, bool tree = true) {
        OpenReport(engineTemplates() + "/series.rpt", "Reports", {rows, size});
        auto v = std::make_unique<ReportViewer>();
        v->resize(900, 700);
        v->SetReportSource(session().CurrentReport);
        v->SetViewerStartOption(1);
        v->SetGroupTreeShown(tree);
        v->SetGroupTreeEnabled(tree);
        v->show();
        v->ViewReport();
        return v;
    }

    bool pageHas(const ReportViewer& v, int page, const QString& text) {
        for (const Prim& p : v.document()->page(page).prims)
            if (p.type == Prim::Text && v.document()->textOf(p, page) == text)
                return true;
        return false;
    }

private slots:
    void initTestCase() { tables_ = startOnEngineTables(); }

    void showsFirstPageBeforeTheLastIsLaidOut() {
        auto v = view(30000, 100);
        // ViewReport returned with page 1 ready and the rest still to come.
        QVERIFY(!v->isLayoutComplete());
        QVERIFY(v->pageCount() >= 1);
        QCOMPARE(v->currentPage(), 0);
        QVERIFY(pageHas(*v, 0, "Row 1"));
        QTRY_VERIFY_WITH_TIMEOUT(v->isLayoutComplete(), 60000);
        QVERIFY2(v->pageCount() > 400, qPrintable(QString::number(v->pageCount())));
        // The report keeps the finished pages: printing and exporting reuse them.
        QCOMPARE(session().CurrentReport->document(), v->document());
    }

    void groupTreeLeadsToThePages() {
        auto v = view(2000, 100);
        v->finishLayout();
        QTreeWidget* tree = v->groupTree();
        QVERIFY(v->isGroupTreeShown() && v->isGroupTreeEnabled());
        QCOMPARE(tree->topLevelItemCount(), 20);
        QTreeWidgetItem* item = tree->topLevelItem(14);
        QCOMPARE(item->text(0), QString("Block 15"));
        emit tree->itemClicked(item, 0);
        QVERIFY(pageHas(*v, v->currentPage(), "Block 15"));
        QVERIFY(pageHas(*v, v->currentPage(), "Row 1401") ||
                pageHas(*v, v->currentPage() + 1, "Row 1401"));

        auto hidden = view(10, 5, false);
        QVERIFY(!hidden->isGroupTreeShown());
        QVERIFY(!hidden->isGroupTreeEnabled());
    }

    void searchFindsTextOnItsPageAndGoesOn() {
        auto v = view(2000, 100);
        QVERIFY(v->findText("Row 1777"));
        QVERIFY(pageHas(*v, v->currentPage(), "Row 1777"));
        const int first = v->currentPage();
        // "Row 5" then "Row 50", "Row 51"... each further hit moves on, wrapping round.
        QVERIFY(v->findText("Block 2"));
        const int a = v->currentPage();
        QVERIFY(v->findText("Block 2"));
        QVERIFY(v->currentPage() >= a);
        QVERIFY(!v->findText("no such text"));
        Q_UNUSED(first);
    }

    // A search reaches pages laid out after it began: the call lays out only
    // as far as the text, the search box goes on while the window works.
    // Over a finished report it reads the pages' noted texts, laying none
    // out again.
    void searchReachesPagesLaidOutLaterAndLaysNoneOutAgain() {
        auto v = view(30000, 100);
        QVERIFY(!v->isLayoutComplete());
        QVERIFY(v->findText("Row 20000"));
        QVERIFY(pageHas(*v, v->currentPage(), "Row 20000"));
        QVERIFY(!v->isLayoutComplete());

        auto w = view(30000, 100);
        auto* box = w->findChild<QLineEdit*>();
        QVERIFY(box && box->accessibleName() == "Search text");
        box->setText("Row 25000");
        emit box->returnPressed();
        QVERIFY(w->isSearching());
        QVERIFY(!w->isLayoutComplete());
        QTRY_VERIFY_WITH_TIMEOUT(!w->isSearching(), 60000);
        QVERIFY(pageHas(*w, w->currentPage(), "Row 25000"));

        w->finishLayout();
        const int again = w->document()->pageSource->pagesLaidOutAgain();
        QVERIFY(!w->findText("no such text"));
        QVERIFY(w->findText("Row 1234"));
        QVERIFY(pageHas(*w, w->currentPage(), "Row 1234"));
        QCOMPARE(w->document()->pageSource->pagesLaidOutAgain(), again);
    }

    // An export from the viewer writes the pages it laid out: the same file
    // as an export of the report never shown, no page laid out again.
    void exportFromTheViewerWritesItsPages_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("ending");
        QTest::newRow("pdf") << int(FormatPdf) << "pdf";
        QTest::newRow("xls") << int(FormatExcel) << "xls";
        QTest::newRow("csv") << int(FormatCsv) << "csv";
    }

    void exportFromTheViewerWritesItsPages() {
        QFETCH(int, format);
        QFETCH(QString, ending);
        QTemporaryDir dir;
        auto v = view(20000, 100);
        v->finishLayout();
        const auto shown = session().CurrentReport;
        QVERIFY(shown->hasHeldPages());
        const QString fromViewer = dir.filePath("viewer." + ending),
                      direct = dir.filePath("direct." + ending);
        shown->exportTo(fromViewer, format);
        QCOMPARE(v->document()->pageSource->pagesLaidOutAgain(), 0);
        OpenReport(engineTemplates() + "/series.rpt", "Reports", {20000, 100});
        session().CurrentReport->exportTo(direct, format);
        QFile a(fromViewer), b(direct);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        const QByteArray x = a.readAll(), y = b.readAll();
        QVERIFY(x.size() > 100000);
        QVERIFY2(x == y,
                 qPrintable(QStringLiteral("%1 against %2 bytes").arg(x.size()).arg(y.size())));
    }

    void navigationAndZoom() {
        auto v = view(2000, 100);
        v->finishLayout();
        const int n = v->pageCount();
        v->lastPage();
        QCOMPARE(v->currentPage(), n - 1);
        v->nextPage();
        QCOMPARE(v->currentPage(), n - 1);
        v->firstPage();
        v->previousPage();
        QCOMPARE(v->currentPage(), 0);
        v->setZoom(ReportViewer::Percent, 200);
        const double twice = v->zoomFactor();
        v->setZoom(ReportViewer::Percent, 100);
        QVERIFY(qAbs(twice - 2 * v->zoomFactor()) < 1e-6);
        v->setZoom(ReportViewer::FitPage);
        const double fitPage = v->zoomFactor();
        v->setZoom(ReportViewer::FitWidth);
        QVERIFY(v->zoomFactor() > fitPage); // a tall page in a wide window
        v->zoomIn();
        QVERIFY(v->zoomFactor() > fitPage);
    }

    // A reporting server's report says in the status bar how fresh its data
    // is, in the words its print date carries (the report's own text); a
    // single server's says nothing.
    void statusBarSaysHowFreshTheDataIs() {
        auto direct = view(10, 5);
        QVERIFY(direct->dataAsOfShown().isEmpty());
        QVERIFY(direct->findChild<QStatusBar*>()->isHidden());

        const QString asOf = QStringLiteral("Data as of 12/13/2026 01:30:05");
        OpenReport(engineTemplates() + "/series.rpt", "Reports", {10, 5});
        session().CurrentReport->SetDataAsOf(asOf);
        ReportViewer v;
        v.resize(900, 700);
        v.SetReportSource(session().CurrentReport);
        v.show();
        v.ViewReport();
        QCOMPARE(v.dataAsOfShown(), asOf);
        QVERIFY(v.findChild<QStatusBar*>()->isVisible());
        QCOMPARE(v.findChild<QLabel*>("dataAsOf")->text(), asOf);
    }

    void progressWindowPlaysItsClip() {
        QTemporaryDir folder;
        FrmAnimate::setClipFolder(folder.path());
        const QString clip = FrmAnimate::clipPath();
        try {
            OpenProgressWindow();
            QFAIL("the progress window loaded without its clip");
        } catch (const Error& e) {
            QVERIFY2(e.description().contains(clip), qPrintable(e.description()));
        }
        QVERIFY(!FrmAnimate::shared());

        writeFileCopyClip(clip);
        OpenProgressWindow();
        FrmAnimate* w = FrmAnimate::shared();
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->windowTitle(), QString("Generating report..."));
        QCOMPARE(w->size(), QSize(294, 90));
        QVERIFY(!w->Animation->AutoPlay);
        QVERIFY(w->Animation->isPlaying());
        QCOMPARE(w->Animation->frameCount(), 16);
        QTRY_VERIFY(w->Animation->currentFrame() > 2);
        OpenProgressWindow(); // a second open reuses the window
        QCOMPARE(FrmAnimate::shared(), w);
        CloseProgressWindow();
        QVERIFY(!FrmAnimate::shared());
        CloseProgressWindow(); // closing twice is harmless
        FrmAnimate::setClipFolder({});
    }
};

QTEST_MAIN(ViewerTest)
#include "tst_engine_viewer.moc"
