// The program's own windows on the real database and the real templates:
// every date dialog of the menu and every batch window with all its boxes
// ticked produce their reports without a single failure, each report on
// screen with pages that carry the hospital's name and its first row.

#include "SkipOrFail.h"
#include "TestDatabase.h"
#include "dialogs/DateEntryDialog.h"
#include "dialogs/daily/FrmEndOfDay.h"
#include "dialogs/monthly/FrmReportAfterEOM.h"
#include "dialogs/monthly/FrmReportBeforeEOM.h"
#include "dialogs/monthly/FrmReportYearEnd.h"
#include "engine/Document.h"
#include "engine/ExportPlace.h"
#include "engine/Layout.h"
#include "engine/Report.h"
#include "engine/ReportViewer.h"
#include "platform/SessionContext.h"
#include "platform/Workspace.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/StatementLayer.h"
#include "platform/user/UserSession.h"
#include "reporting/ReportViewerWindows.h"
#include "shell/Dispatcher.h"
#include "shell/ReportDialogs.h"
#include "startup/Main.h"

#include <QApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <algorithm>

using namespace pelmar;
using namespace pelmar::test;

namespace {

// What is wrong with a report on screen: no pages, not this hospital, no
// rows from the fixture, or a first row that never reaches its pages.
QString reportProblem(engine::ReportViewer* viewer) {
    viewer->finishLayout();
    if (viewer->pageCount() < 1)
        return QStringLiteral("no pages");
    const auto doc = viewer->document();
    QString text;
    for (int i = 0; i < doc->pageCount(); ++i)
        text += doc->page(i).text;
    if (!text.contains(QStringLiteral("St. Brigid's Test Hospital")))
        return QStringLiteral("no hospital name");
    // The viewer keeps the rows it read, not a sheet: the sheet of those rows.
    const auto sheet = engine::layoutSheet(doc->pageSource->report());
    const auto first =
        std::find_if(sheet->sheetRows.begin(), sheet->sheetRows.end(),
                     [](const engine::SheetRow& r) { return r.kind == engine::SheetRow::Detail; });
    if (first == sheet->sheetRows.end())
        return QStringLiteral("no rows");
    // Its texts as the data has them; figures are formatted, so a text will do.
    QStringList cells;
    for (int c = 0; c < sheet->sheetColumnCount(); ++c) {
        const QVariant v = sheet->sheetCell(*first, c);
        const QString s = v.toString().trimmed();
        if (v.typeId() == QMetaType::QString && s.size() >= 2)
            cells << s;
    }
    if (cells.isEmpty())
        return {};
    for (const QString& cell : cells)
        if (text.contains(cell))
            return {};
    return QStringLiteral("first row not on the pages: ") + cells.join(QLatin1Char('|'));
}

// Reports the fixture has no rows for (no admission on the day, no
// ultrasound or CT on it, nothing for these departments in the month).
// They must stay empty: a row there means this list is out of date.
bool emptyOnTheFixture(const QString& title) {
    static const QStringList empty{
        "Daily Admission Logbook",
        "Daily Ultrasound Examination Logbook: 03/15/2012",
        "Daily CT Scan Examination Logbook: 03/15/2012",
        "Monthly Physical Therapy Summary Report: Mar,2012",
        "Monthly RTS Summary Report: Mar,2012",
        "Monthly Delivery Room Summary Report: Mar,2012",
        "Year End Physical Therapy Summary Report: Mar,2012",
        "Year End RTS Summary Report: Mar,2012",
    };
    return empty.contains(title);
}

// A report's problem, or that of an empty one the fixture should have filled.
QString problemOf(const QString& title, engine::ReportViewer* viewer) {
    const QString problem = reportProblem(viewer);
    if (!emptyOnTheFixture(title))
        return problem;
    return problem == QStringLiteral("no rows")
               ? QString()
               : QStringLiteral("expected no rows, ") + (problem.isEmpty() ? "has rows" : problem);
}

// Answers whatever modal window comes up: a message box is a failure to
// report, a modal viewer is a report to count and close.
class ModalWatcher : public QObject {
public:
    QStringList messages;
    QStringList modalTitles;
    QStringList modalProblems;
    QList<std::shared_ptr<engine::Report>> modalReports;

    ModalWatcher() {
        connect(&timer_, &QTimer::timeout, this, [this] { answer(); });
        timer_.start(10);
    }

private:
    void answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            messages << box->text();
            box->done(QMessageBox::Ok);
        } else if (auto* viewer = qobject_cast<FrmReportViewerModal*>(modal)) {
            modalTitles << viewer->windowTitle();
            modalReports << viewer->viewer()->reportSource();
            const QString problem = problemOf(viewer->windowTitle(), viewer->viewer());
            if (!problem.isEmpty())
                modalProblems << viewer->windowTitle() + ": " + problem;
            viewer->close();
        }
    }
    QTimer timer_;
};

// The file name an export of the report proposes, without its folder.
QString proposedName(engine::Report& report) {
    return QFileInfo(engine::suggestedExportPath(report)).fileName();
}

// What is wrong with a proposed name: it must be the caption the viewer
// shows, in a form a file name can hold, and the dates the report was run
// for unless the caption names them.
QString nameProblem(const QString& caption, engine::Report& report) {
    const QString name = proposedName(report);
    static const QRegularExpression unsafe(QStringLiteral(R"([\\/:*?"<>|])"));
    const QString safeCaption = QString(caption).replace(": ", " - ").replace(unsafe, "-");
    if (!name.startsWith(safeCaption) || !name.endsWith(".pdf"))
        return QStringLiteral("\"%1\" is not the caption \"%2\"").arg(name, caption);
    for (engine::ParameterField* p : report.GetParameterFields()) {
        const QDate d = p->boundValue().toDate();
        if (p->type() != "date" || !p->hasCurrentValue() || !d.isValid())
            continue;
        if (!name.contains(d.toString("yyyy-MM-dd")) && !caption.contains(d.toString("MM/dd/yyyy")))
            return QStringLiteral("\"%1\" lacks the date %2").arg(name, d.toString(Qt::ISODate));
    }
    return {};
}

} // namespace

class WindowsEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void dateDialogsOfTheMenu();
    void batchWindows_data();
    void batchWindows();
    void everyMenuItemProposesItsOwnExportName_data();
    void everyMenuItemProposesItsOwnExportName();

private:
    QStringList childViewerProblems() const;

    std::unique_ptr<UserSession> user_;
    std::unique_ptr<ConnectionStatementRunner> runner_;
    QMdiArea workspace_;
};

void WindowsEndToEndTest::initTestCase() {
    requireTestDatabase();
    QLocale::setDefault(QLocale::c());
    const TestDatabase m = TestDatabase::member();
    user_ = std::make_unique<UserSession>();
    user_->setPasswordDeptCode(kReportsModuleCode);
    user_->signIn({m.host, m.port, m.database, m.user, m.password});
    runner_ = std::make_unique<ConnectionStatementRunner>(user_->sqlConnection());
    setStatementRunner(runner_.get());

    SessionContext& s = session();
    s.CurrentUser = user_.get();
    s.CompanyName = "St. Brigid's Test Hospital";
    s.CompanyAddress = "12 Harbour Road, Port Elin";
    s.ServerDate = QDateTime(QDate(2012, 3, 15), QTime(16, 0));
    s.ReportsFolder = qEnvironmentVariable("PELMAR_SOURCE_DIR") + "\\REPORTS";
    setMainWorkspace(&workspace_);
    workspace_.resize(1200, 900);
    workspace_.show();
    registerReportDialogs();
}

void WindowsEndToEndTest::cleanup() {
    workspace_.closeAllSubWindows();
    QTest::qWait(0);
}

// Child viewers whose report is wrong.
QStringList WindowsEndToEndTest::childViewerProblems() const {
    QStringList problems;
    for (QMdiSubWindow* window : workspace_.subWindowList()) {
        auto* viewer = qobject_cast<FrmReportViewer*>(window->widget());
        if (!viewer)
            continue;
        const QString problem = problemOf(window->windowTitle(), viewer->viewer());
        if (!problem.isEmpty())
            problems << window->windowTitle() + ": " + problem;
    }
    return problems;
}

void WindowsEndToEndTest::dateDialogsOfTheMenu() {
    ModalWatcher watcher;
    QStringList ran;
    for (const MenuEntry& entry : menuEntries()) {
        if (!dialogOpener(entry))
            continue;
        OpenMenuItem(entry.category, entry.item);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<ReportDialog*>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            if (auto* dateEntry = qobject_cast<DateEntryDialog*>(dialog)) {
                dateEntry->cmdOptions_Click(0);
                ran << QString::fromLatin1(entry.caption);
            }
            dialog->close();
        }
    }
    QVERIFY2(ran.size() >= 20, qPrintable(ran.join('\n')));
    QVERIFY2(watcher.messages.isEmpty(), qPrintable(watcher.messages.join("\n---\n")));
    QVERIFY2(watcher.modalProblems.isEmpty(), qPrintable(watcher.modalProblems.join('\n')));
    const QStringList problems = childViewerProblems();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    QVERIFY(workspace_.subWindowList().size() >= ran.size() - 4);
}

void WindowsEndToEndTest::batchWindows_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("reports"); // one per box that produces a report
    QTest::newRow("End of Day") << "EndOfDay" << 13;
    QTest::newRow("Before EOM, account status box runs nothing") << "BeforeEOM" << 4;
    QTest::newRow("After EOM, box 8 runs nothing") << "AfterEOM" << 17;
    QTest::newRow("Year End") << "EndOfYear" << 9;
}

void WindowsEndToEndTest::batchWindows() {
    QFETCH(QString, window);
    QFETCH(int, reports);
    ModalWatcher watcher;
    BatchWindow* batch = nullptr;
    if (window == "EndOfDay")
        batch = ReportDialog::open<FrmEndOfDay>();
    else if (window == "BeforeEOM")
        batch = ReportDialog::open<FrmReportBeforeEOM>();
    else if (window == "AfterEOM")
        batch = ReportDialog::open<FrmReportAfterEOM>();
    else
        batch = ReportDialog::open<FrmReportYearEnd>();
    QPointer<BatchWindow> alive(batch);
    batch->cmdSelectAll_Click();
    batch->cmdOK_Click(1);

    QVERIFY2(watcher.messages.isEmpty(), qPrintable(watcher.messages.join("\n---\n")));
    QVERIFY2(watcher.modalProblems.isEmpty(), qPrintable(watcher.modalProblems.join('\n')));
    const QStringList problems = childViewerProblems();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    QCOMPARE(int(workspace_.subWindowList().size() + watcher.modalTitles.size()), reports);
    if (alive)
        alive->close();
}

void WindowsEndToEndTest::everyMenuItemProposesItsOwnExportName_data() {
    QTest::addColumn<int>("category");
    QTest::addColumn<int>("item");
    for (const MenuEntry& entry : menuEntries())
        if (dialogOpener(entry) && menuRun(entry))
            QTest::newRow(entry.caption) << entry.category << entry.item;
}

// Each report the menu runs proposes a name of its own: no two reports run
// for the same dates propose the same file, so none overwrites another.
void WindowsEndToEndTest::everyMenuItemProposesItsOwnExportName() {
    QFETCH(int, category);
    QFETCH(int, item);
    static QHash<QString, QString> captionOfName; // across the rows
    ModalWatcher watcher;
    OpenMenuItem(category, item);
    bool ran = false;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<ReportDialog*>(w);
        if (!dialog || !dialog->isVisible())
            continue;
        if (auto* dateEntry = qobject_cast<DateEntryDialog*>(dialog)) {
            dateEntry->cmdOptions_Click(0);
            ran = true;
        }
        dialog->close();
    }
    if (!ran) {
        // A window with choices of its own runs what its button runs, with
        // the choices it opens with.
        const MenuEntry* entry = findMenuEntry(category, item);
        MenuRunValues values;
        if (entry->reportType)
            values.reportType = QString::fromLatin1(entry->reportType);
        values.date = values.end = session().ServerDate.date();
        values.start = QDate(values.date.year(), values.date.month(), 1);
        menuRun(*entry)->run(values);
    }
    QList<QPair<QString, std::shared_ptr<engine::Report>>> shown;
    for (QMdiSubWindow* window : workspace_.subWindowList())
        if (auto* viewer = qobject_cast<FrmReportViewer*>(window->widget()))
            shown << qMakePair(window->windowTitle(), viewer->report());
    for (int i = 0; i < watcher.modalTitles.size(); ++i)
        shown << qMakePair(watcher.modalTitles[i], watcher.modalReports[i]);
    QVERIFY2(!shown.isEmpty(), "no report was shown");
    for (const auto& [caption, report] : shown) {
        QVERIFY(report);
        const QString problem = nameProblem(caption, *report);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QString name = proposedName(*report);
        const QString before = captionOfName.value(name, caption);
        QVERIFY2(
            before == caption,
            qPrintable(
                QStringLiteral("\"%1\" and \"%2\" both propose %3").arg(before, caption, name)));
        captionOfName.insert(name, caption);
    }
}

QTEST_MAIN(WindowsEndToEndTest)
#include "tst_e2e_windows.moc"
