// Every window a menu button or a toolbar button opens is wide enough for
// its whole title: the title names the report, and nothing else in the small
// date, month and year dialogs does.

#include "RecordingStatements.h"
#include "UiDriver.h"
#include "dialogs/ReportDialog.h"
#include "platform/SessionContext.h"
#include "shell/Dispatcher.h"
#include "shell/MdiReportForm.h"
#include "shell/ReportDialogs.h"

#include <QApplication>
#include <QtTest>

using namespace pelmar;
using namespace pelmar::test;

namespace {

QList<ReportDialog*> openDialogs() {
    QList<ReportDialog*> open;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<ReportDialog*>(w); d && d->isVisible())
            open << d;
    return open;
}

// The narrowest a title bar that shows the whole title can be: the title in
// the bold system font, an icon and a close box.
int narrowestTitleBar(const QString& title) {
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + 2 * 24 + 16;
}

} // namespace

class DialogTitlesTest : public QObject {
    Q_OBJECT

    void checkOpened(const QString& what) {
        const QList<ReportDialog*> open = openDialogs();
        QVERIFY2(open.size() == 1, qPrintable(what + ": no single window opened"));
        ReportDialog* dialog = open.first();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // Some period dialogs have no title of their own; none is cut then.
        const QString title = dialog->windowTitle();
        QVERIFY2(dialog->width() >= narrowestTitleBar(title),
                 qPrintable(QStringLiteral("%1: \"%2\" needs %3 px, the window is %4 px wide")
                                .arg(what, title)
                                .arg(narrowestTitleBar(title))
                                .arg(dialog->width())));
        dialog->close();
        QTRY_VERIFY(openDialogs().isEmpty());
    }

private slots:
    void cleanup() {
        for (ReportDialog* d : openDialogs())
            d->close();
        QTRY_VERIFY(openDialogs().isEmpty());
    }

    void initTestCase() {
        QApplication::setQuitOnLastWindowClosed(false);
        registerReportDialogs();
        session().ReportsFolder = "C:\\Reports";
        session().CompanyAddress = "12 Harbour Road";
        session().ServerDate = QDateTime(QDate(2012, 3, 15), QTime(9, 30));
    }

    void everyMenuItemsDialogShowsItsTitle_data() {
        QTest::addColumn<int>("category");
        QTest::addColumn<int>("item");
        for (const MenuEntry& e : menuEntries())
            QTest::newRow(e.caption) << e.category << e.item;
    }

    void everyMenuItemsDialogShowsItsTitle() {
        QFETCH(int, category);
        QFETCH(int, item);
        RecordingStatements statements; // dialogs that read lists read none
        OpenMenuItem(category, item);
        checkOpened(QString::fromLatin1(findMenuEntry(category, item)->caption));
    }

    void everyBatchWindowShowsItsTitle_data() {
        QTest::addColumn<QString>("key");
        for (const char* key : {"EndOfDay", "BeforeEOM", "AfterEOM", "EndOfYear"})
            QTest::newRow(key) << QString::fromLatin1(key);
    }

    void everyBatchWindowShowsItsTitle() {
        QFETCH(QString, key);
        RecordingStatements statements;
        MdiReportForm::setMenuPanelOpener({});
        MdiReportForm form;
        form.show();
        form.toolbarButtonClick(key);
        checkOpened(key);
    }
};

QTEST_MAIN(DialogTitlesTest)
#include "tst_dialog_titles.moc"
