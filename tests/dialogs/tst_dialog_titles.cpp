// Every window a menu button or a toolbar button opens is wide enough for
// its whole title: the title names the report, and nothing else in the small
// date, month and year dialogs does.

#include "RecordingStatements.h"
#include "UiDriver.h"
#include "dialogs/ReportDialog.h"
#include "dialogs/billing/BillingForms.h"
#include "engine/ReportViewer.h"
#include "platform/SessionContext.h"
#include "shell/Dispatcher.h"
#include "shell/MdiReportForm.h"
#include "shell/ReportDialogs.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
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

    std::unique_ptr<MdiReportForm> form_;

    // The names the Window menu lists its windows by, without their numbers.
    QStringList windowMenuEntries() {
        auto* menu = form_->findChild<QMenu*>("mnuWindow");
        emit menu->aboutToShow();
        QStringList names;
        static const QRegularExpression number(QStringLiteral("^&?\\d+ "));
        for (QAction* a : menu->actions())
            if (number.match(a->text()).hasMatch())
                names << a->text().remove(number);
        return names;
    }

    void checkOpened(const QString& what, const std::optional<QString>& reportName = {}) {
        const QList<ReportDialog*> open = openDialogs();
        QVERIFY2(open.size() == 1, qPrintable(what + ": no single window opened"));
        ReportDialog* dialog = open.first();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // Some period dialogs have no title of their own; none is cut then,
        // and they go by the report they produce.
        const QString title = dialog->windowTitle();
        if (title.isEmpty() && reportName)
            QCOMPARE(dialog->accessibleName(), *reportName);
        const QString name = title.isEmpty() && reportName ? *reportName : title;
        QVERIFY2(windowMenuEntries().contains(name),
                 qPrintable(what + ": not under Window as \"" + name + "\" but among " +
                            windowMenuEntries().join(" | ")));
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
        MdiReportForm::setMenuPanelOpener({});
        form_ = std::make_unique<MdiReportForm>();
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
        const QString caption = QString::fromLatin1(findMenuEntry(category, item)->caption);
        checkOpened(caption, caption);
    }

    void everyBatchWindowShowsItsTitle_data() {
        QTest::addColumn<QString>("key");
        for (const char* key : {"EndOfDay", "BeforeEOM", "AfterEOM", "EndOfYear"})
            QTest::newRow(key) << QString::fromLatin1(key);
    }

    void everyBatchWindowShowsItsTitle() {
        QFETCH(QString, key);
        RecordingStatements statements;
        form_->show();
        form_->toolbarButtonClick(key);
        checkOpened(key);
    }

    // Message boxes are as wide as their titles need, whatever their text.
    void messageBoxesShowTheirWholeTitle_data() {
        QTest::addColumn<int>("source");
        QTest::newRow("a dialog's failure") << 0;
        QTest::newRow("a billing window's message") << 1;
        QTest::newRow("a viewer's failure under its report's name") << 2;
        QTest::newRow("the question before closing") << 3;
    }

    void messageBoxesShowTheirWholeTitle() {
        QFETCH(int, source);
        QString title;
        int width = 0;
        whenModalAppears([&](QWidget* modal) {
            title = modal->windowTitle();
            width = modal->width();
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                box->done(QMessageBox::No);
        });
        engine::ReportViewer viewer;
        switch (source) {
        case 0:
            ReportDialog::showFailure(nullptr, "Invalid date");
            break;
        case 1:
            showMessage(nullptr, "No rows.");
            break;
        case 2:
            viewer.setWindowTitle("Aging Computation with Interest Income: 11/30/2026");
            viewer.print(); // no report behind it
            break;
        default:
            form_->show();
            form_->close();
            break;
        }
        QVERIFY(!title.isEmpty());
        QVERIFY2(width >= narrowestTitleBar(title),
                 qPrintable(QStringLiteral("\"%1\" needs %2 px, the box is %3 px wide")
                                .arg(title)
                                .arg(narrowestTitleBar(title))
                                .arg(width)));
    }
};

QTEST_MAIN(DialogTitlesTest)
#include "tst_dialog_titles.moc"
