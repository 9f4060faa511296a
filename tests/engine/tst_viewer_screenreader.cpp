// A screen reader reads the viewer while the clerk exports: it counts the
// children of each part of the viewer and asks for them a moment later, as
// a reader on the accessibility bus does, while the export notice changes
// the page view.  Every child it counted is there when it asks.

#include "EngineFixture.h"
#include "EngineTables.h"
#include "engine/Report.h"
#include "engine/ReportViewer.h"
#include "reporting/ReportRoutines.h"
#include "reporting/ReportViewerWindows.h"
#include "shell/MdiReportForm.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace pelmar;
using namespace pelmar::engine;
using namespace pelmar::test;

namespace {

// Walks the accessible tree under a window on every turn of the event loop.
// What it counted on one walk it asks for on the next, before it walks
// again: the program runs on in between, as it does while a reader's
// questions travel over the bus.
class Reader : public QObject {
public:
    explicit Reader(QWidget* window)
        : window_(window) {
        connect(&timer_, &QTimer::timeout, this, &Reader::turn);
        timer_.start(0);
    }

    int questions = 0;
    QStringList missing; // children counted that were gone when asked for

private:
    void turn() {
        for (const auto& [object, count] : counted_) {
            QAccessibleInterface* node =
                object ? QAccessible::queryAccessibleInterface(object) : nullptr;
            if (!node)
                continue;
            const int now = node->childCount();
            for (int i = 0; i < count; ++i) {
                ++questions;
                QAccessibleInterface* child = node->child(i);
                if (child)
                    child->text(QAccessible::Name);
                else if (i < now)
                    missing << node->text(QAccessible::Name) + QStringLiteral(" #%1").arg(i);
            }
        }
        counted_.clear();
        if (window_)
            walk(QAccessible::queryAccessibleInterface(window_), 0);
    }

    void walk(QAccessibleInterface* node, int depth) {
        if (!node || !node->object() || depth > 16)
            return;
        const int count = node->childCount();
        counted_.append({QPointer<QObject>(node->object()), count});
        for (int i = 0; i < count; ++i)
            walk(node->child(i), depth + 1);
    }

    QPointer<QWidget> window_;
    QList<QPair<QPointer<QObject>, int>> counted_;
    QTimer timer_;
};

// Counts how often a widget is shown or hidden.
class Flips : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
            ++count;
        }
        return false;
    }
};

QAbstractScrollArea* pageView(QWidget* viewer) {
    for (auto* area : viewer->findChildren<QAbstractScrollArea*>())
        if (area->accessibleName() == QLatin1String("Report page"))
            return area;
    return nullptr;
}

} // namespace

class ViewerScreenReaderTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TableRowsInUse> tables_;

    QTemporaryDir dir_;
    std::unique_ptr<MdiReportForm> form_;

private slots:
    void initTestCase() {
        tables_ = startOnEngineTables();
        MdiReportForm::setMenuPanelOpener({});
        form_ = std::make_unique<MdiReportForm>();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        // The charges on a landscape Legal page, as wide reports are printed.
        QFile in(engineTemplates() + "/charges.rpt");
        QVERIFY(in.open(QIODevice::ReadOnly));
        QString xml = QString::fromUtf8(in.readAll());
        xml.replace(R"(page="Letter")", R"(page="Legal" orientation="landscape")");
        QFile out(dir_.filePath("wide.rpt"));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(xml.toUtf8());
    }

    void cleanupTestCase() { form_.reset(); }

    // Window heights where the notice makes the page view's scroll bar come
    // and go lie somewhere in this range, whatever the fonts and style.
    void exportsWhileAReaderWalksTheViewer() {
        int questions = 0, rounds = 0;
        for (int height = 600; height <= 1000; height += 2, ++rounds) {
            form_->resize(1100, height);
            OpenReport(dir_.filePath("wide.rpt"), "Reports",
                       {"03/01/2012", "03/31/2012", "12 Harbour Road", "Charges", ""});
            ShowReport(false, QStringLiteral("Charges"), false, false);
            QMdiSubWindow* window = form_->workspace()->activeSubWindow();
            QVERIFY(window);
            auto* viewer = window->findChild<ReportViewer*>();
            QAbstractScrollArea* view = pageView(viewer);
            QVERIFY(view);
            ExportOptions& options = viewer->reportSource()->GetExportOptions();
            options.SetExportFileName(dir_.filePath("Charges.pdf"));
            options.SetExportDestination(DestinationDisk);
            options.SetExportFormat(FormatPdf);

            // The reader walks the viewer as it opens and settles.
            Reader reader(window);
            QTest::qWait(20);
            Flips flips;
            view->verticalScrollBar()->installEventFilter(&flips);
            QToolButton* exportButton = nullptr;
            for (auto* b : viewer->findChildren<QToolButton*>())
                if (b->accessibleName() == QLatin1String("Export"))
                    exportButton = b;
            QVERIFY(exportButton);
            QTest::mousePress(exportButton, Qt::LeftButton);
            QTest::qWait(5);
            QTest::mouseRelease(exportButton, Qt::LeftButton);
            QVERIFY(!viewer->exportNotice().isEmpty());
            QTest::qWait(30);
            QVERIFY2(reader.missing.isEmpty(), qPrintable(reader.missing.join(", ")));
            // The notice settles the view at once: its bar does not flicker.
            QVERIFY2(flips.count <= 1, qPrintable(QString("at %1 px the page view's scroll bar "
                                                          "came and went %2 times")
                                                      .arg(height)
                                                      .arg(flips.count)));
            questions += reader.questions;
            view->verticalScrollBar()->removeEventFilter(&flips);
            form_->workspace()->closeAllSubWindows();
            QTest::qWait(0);
        }
        QVERIFY(rounds >= 200);
        QVERIFY(questions > rounds * 20);
    }
};

QTEST_MAIN(ViewerScreenReaderTest)
#include "tst_viewer_screenreader.moc"
