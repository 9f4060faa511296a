// What the viewer tells the clerk: the zoom in force, and where an export
// went, with the save dialog starting in the clerk's own folder.

#include "EngineFixture.h"
#include "EngineTables.h"
#include "SkipOrFail.h"
#include "UiDriver.h"
#include "engine/Report.h"
#include "engine/ReportViewer.h"
#include "reporting/ReportRoutines.h"
#include "reporting/ReportViewerWindows.h"
#include "shell/MdiReportForm.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace pelmar;
using namespace pelmar::engine;
using namespace pelmar::test;

namespace {

// Matches on the accessible name, not on the object name or visible text. The first match in
// findChildren order wins, and nullptr comes back when no button carries the name.
QToolButton* toolButton(QWidget* viewer, const QString& name) {
    for (QToolButton* b : viewer->findChildren<QToolButton*>())
        if (b->accessibleName() == name)
            return b;
    return nullptr;
}

// A click as a hand makes it: press, a pause, release.
void click(QWidget* w) {
    // The press and the release are separate events with a 20 ms wait between them, rather than
    // one QTest::mouseClick, so the event loop runs while the button is held down.
    QTest::mousePress(w, Qt::LeftButton);
    QTest::qWait(20);
    QTest::mouseRelease(w, Qt::LeftButton);
}

} // namespace

// One main window serves every test function. Each test opens the charges report in a new
// sub-window and closes all sub-windows at its end, so the next call to showCharges finds its own
// viewer as the active one.
class ViewerFeedbackTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TableRowsInUse> tables_;

    // Lives as long as the test object, so the HOME set in initTestCase names an existing folder
    // in every test. Its Documents subfolder is where the save dialog is expected to open.
    QTemporaryDir home_;
    // Reset in cleanupTestCase, which ends the window and its viewers before the test object
    // itself is destroyed.
    std::unique_ptr<MdiReportForm> form_;

    // The charges report of March 2012 in a viewer of the main window.
    ReportViewer* showCharges() {
        // The five values fill the report's parameters in order. The two dates bound the March
        // 2012 period that reappears in the proposed export name, "Charges 2012-03-01 to
        // 2012-03-31.pdf".
        OpenReport(engineTemplates() + "/charges.rpt", "Reports",
                   {"03/01/2012", "03/31/2012", "12 Harbour Road", "Charges", ""});
        OpenSubreport("Summary", "Reports", {"LB"});
        // "Charges" is the viewer's caption, which is the word the proposed export name begins
        // with.
        ShowReport(false, QStringLiteral("Charges"), false, false);
        // Relies on ShowReport leaving its new sub-window active. With no active sub-window this
        // returns null, which each caller's QVERIFY catches.
        QMdiSubWindow* sub = form_->workspace()->activeSubWindow();
        return sub ? sub->findChild<ReportViewer*>() : nullptr;
    }

private slots:
    void initTestCase() {
        tables_ = startOnEngineTables();
        // The clerk's home, so the documents folder is one of the test's own.
        qputenv("HOME", home_.path().toLocal8Bit());
        // With the config home inside the temporary folder, no user-dirs settings from the real
        // account are read. The documents location therefore resolves under HOME, the folder the
        // save-dialog test compares against.
        qputenv("XDG_CONFIG_HOME", (home_.path() + "/.config").toLocal8Bit());
        MdiReportForm::setMenuPanelOpener({});
        form_ = std::make_unique<MdiReportForm>();
        form_->resize(1200, 800);
        form_->show();
        // Waits for exposure so that later clicks, key presses and focus checks land on a mapped
        // window.
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }

    void cleanupTestCase() { form_.reset(); }

    void zoomBoxShowsTheZoomInForce() {
        ReportViewer* v = showCharges();
        QVERIFY(v);
        auto* box = v->findChild<QComboBox*>();
        // A freshly opened viewer starts at "Fit Width", and the keyboard test below relies on
        // this.
        QCOMPARE(box->currentText(), QString("Fit Width"));
        // 200 % from the list by keyboard, then Zoom Out twice.
        box->setFocus();
        // Each Key_Down moves one entry. The index bound stops the walk at the last entry, so a
        // list without 200% ends the loop and fails the compare that follows.
        while (box->currentText() != "200%" && box->currentIndex() < box->count() - 1)
            QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(box->currentText(), QString("200%"));
        // The factor for 100 % is logical dpi over 72. At 96 dpi that is 1.333…, so 200% expects
        // about 2.667.
        const double at100 = v->logicalDpiX() / 72.0;
        QVERIFY(qAbs(v->zoomFactor() - 2 * at100) < 1e-6);
        click(toolButton(v, "Zoom Out"));
        click(toolButton(v, "Zoom Out"));
        // The expected values trace Zoom Out twice from 200% to 160% to 128%, and Zoom In from
        // 128% back to 160%.
        QVERIFY(qAbs(v->zoomFactor() - 1.28 * at100) < 1e-6);
        QCOMPARE(box->currentText(), QString("128%"));
        click(toolButton(v, "Zoom In"));
        QCOMPARE(box->currentText(), QString("160%"));
        // A factor typed in, and a text that is none.
        QVERIFY(box->isEditable());
        // selectAll makes the typed text replace the current one instead of joining it; Return
        // then commits it.
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), "300");
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        // "300" typed without a percent sign is taken as 300 %, that is 3 × at100.
        QVERIFY(qAbs(v->zoomFactor() - 3 * at100) < 1e-6);
        QCOMPARE(box->currentText(), QString("300%"));
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), "big");
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        // Text that is no number leaves the factor unchanged, and the box shows the last valid
        // value again.
        QVERIFY(qAbs(v->zoomFactor() - 3 * at100) < 1e-6);
        QCOMPARE(box->currentText(), QString("300%"));
        form_->workspace()->closeAllSubWindows();
    }

    // A viewer that opens takes the keys for its pages, not for its zoom box.
    void aNewViewerTakesTheKeysForItsPages() {
        // The main window is activated first so that the application has a focus widget to report.
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        ReportViewer* v = showCharges();
        QVERIFY(v);
        // Polls, because focus reaches the new viewer through events after the window is shown.
        QTRY_VERIFY(QApplication::focusWidget());
        QWidget* focus = QApplication::focusWidget();
        QVERIFY2(
            v->isAncestorOf(focus) && focus->accessibleName() == "Report page",
            qPrintable(focus->metaObject()->className() + QString(" ") + focus->accessibleName()));
        // Down and PageDown go to the page view. Had the zoom box held focus, Down would step its
        // list away from "Fit Width", and the compare below would catch it.
        QTest::keyClick(focus, Qt::Key_Down);
        QTest::keyClick(focus, Qt::Key_PageDown);
        QCOMPARE(v->zoomText(), QString("Fit Width"));
        form_->workspace()->closeAllSubWindows();
    }

    // The folder of an export that is gone since: the link says so.
    void openFolderSaysWhenTheFolderIsGone() {
        ReportViewer* v = showCharges();
        QVERIFY(v);
        auto gone = std::make_unique<QTemporaryDir>();
        const QString folder = gone->path();
        v->announceExport(gone->filePath("Charges.pdf"));
        // Deleting the temporary folder after the announcement leaves the notice linking to a path
        // that no longer exists.
        gone.reset();
        MessageBoxSeen seen;
        answerMessageBox("OK", &seen);
        auto* notice = v->findChild<QLabel*>("exportNotice");
        // The link is the folder as a file URL, the same form the preset-export test finds in the
        // notice.
        emit notice->linkActivated(QUrl::fromLocalFile(folder).toString());
        QVERIFY(seen.shown);
        QVERIFY2(seen.text.contains(QDir::toNativeSeparators(folder)) &&
                     seen.text.contains("no longer there"),
                 qPrintable(seen.text));
        form_->workspace()->closeAllSubWindows();
    }

    // The preset exports write without asking; the viewer says where.
    void aPresetExportSaysWhichFileItWrote() {
        // Declared before the viewer opens, so the folder outlives the export.
        QTemporaryDir out;
        ReportViewer* v = showCharges();
        QVERIFY(v);
        const QString file = out.filePath("Charges 03012012.xls");
        ExportOptions& options = v->reportSource()->GetExportOptions();
        options.SetExportFileName(file);
        // A disk destination with a file name and format already set makes Export write without a
        // dialog.
        options.SetExportDestination(DestinationDisk);
        options.SetExportFormat(FormatExcel);
        QVERIFY(v->exportNotice().isEmpty());
        click(toolButton(v, "Export"));
        // Checked at once, with no retry, so the preset export has finished writing when the click
        // returns.
        QVERIFY(QFileInfo(file).size() > 0);
        const QString notice = v->exportNotice();
        // The notice is HTML: the path appears with native separators and HTML-escaped, next to a
        // file-URL link to the containing folder.
        QVERIFY2(notice.contains(QDir::toNativeSeparators(file).toHtmlEscaped()),
                 qPrintable(notice));
        QVERIFY2(notice.contains(QUrl::fromLocalFile(out.path()).toString()), qPrintable(notice));
        QVERIFY(notice.contains("Open folder"));
        form_->workspace()->closeAllSubWindows();
    }

    void theSaveDialogStartsInTheClerksFolderWithTheReportsName() {
        QTemporaryDir out;
        ReportViewer* v = showCharges();
        QVERIFY(v);
        const QString documents = QDir(home_.path()).filePath("Documents");
        const QString target = out.filePath("march.pdf");
        QString startFolder, proposed;
        // Any modal other than a file dialog is rejected, so an unexpected box cannot hold up the
        // click.
        whenModalAppears([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (!dialog) {
                qobject_cast<QDialog*>(modal)->reject();
                return;
            }
            startFolder = dialog->directory().absolutePath();
            // The first selected file is the name the dialog proposes before the clerk's name
            // replaces it.
            proposed = QFileInfo(dialog->selectedFiles().value(0)).fileName();
            // The clerk's file name replaces the proposal (set whole: typing
            // letter by letter opens the completer, which takes the Return).
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            name->setText(target);
            QTest::keyClick(name, Qt::Key_Return);
        });
        click(toolButton(v, "Export"));
        QCOMPARE(startFolder, documents);
        QVERIFY(startFolder != QCoreApplication::applicationDirPath());
        // The viewer's caption and the dates, not the template's shared title.
        QCOMPARE(proposed, QString("Charges 2012-03-01 to 2012-03-31.pdf"));
        // Polls until the accepted dialog's export has written the file.
        QTRY_VERIFY(QFileInfo(target).size() > 0);
        QVERIFY(pdfText(target).contains("Charges"));
        QVERIFY2(v->exportNotice().contains(QDir::toNativeSeparators(target)),
                 qPrintable(v->exportNotice()));

        // The next one starts where the last went; a cancel says nothing new.
        const QString before = v->exportNotice();
        whenModalAppears([&](QWidget* modal) {
            startFolder = qobject_cast<QFileDialog*>(modal)->directory().absolutePath();
            qobject_cast<QDialog*>(modal)->reject();
        });
        click(toolButton(v, "Export"));
        // The second dialog opens in the folder of the last export, not in Documents.
        QCOMPARE(startFolder, QDir(out.path()).absolutePath());
        // Cancelling the dialog leaves the notice exactly as it was.
        QCOMPARE(v->exportNotice(), before);
        form_->workspace()->closeAllSubWindows();
    }

    // The dialog offers every format under its own caption; the kind of file
    // picked decides the format of a name given without an ending.
    void theKindOfFilePickedDecidesTheFormat_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("begins");
        // Each row pairs a filter caption, as the dialog lists it, with the bytes the written file
        // must begin with.
        QTest::newRow("pdf") << "PDF (*.pdf)" << QByteArray("%PDF-");
        QTest::newRow("xls") << "Excel 97-2003 (*.xls)" << QByteArray("\xD0\xCF\x11\xE0");
        QTest::newRow("xlsx") << "Excel (*.xlsx)" << QByteArray("PK\x03\x04");
        // The CSV is expected to start with the address and then the caption, each followed by
        // empty cells and CRLF line ends.
        QTest::newRow("csv") << "CSV (*.csv)" << QByteArray("12 Harbour Road,,,\r\nCharges,,,");
    }

    void theKindOfFilePickedDecidesTheFormat() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, begins);
        QTemporaryDir out;
        ReportViewer* v = showCharges();
        QVERIFY(v);
        // The name has no ending, so only the chosen filter can decide the format.
        const QString target = out.filePath("march");
        QString caption;
        QStringList kinds;
        whenModalAppears([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (!dialog) {
                qobject_cast<QDialog*>(modal)->reject();
                return;
            }
            caption = dialog->windowTitle();
            kinds = dialog->nameFilters();
            // The text must equal one of the dialog's filters exactly for the selection to take
            // effect.
            dialog->selectNameFilter(kind);
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            name->setText(target);
            QTest::keyClick(name, Qt::Key_Return);
        });
        click(toolButton(v, "Export"));
        QCOMPARE(caption, QString("Export Report"));
        QCOMPARE(kinds, QStringList({"PDF (*.pdf)", "Excel 97-2003 (*.xls)", "Excel (*.xlsx)",
                                     "CSV (*.csv)"}));
        QTRY_VERIFY(QFileInfo(target).size() > 0);
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        // On failure, shows the first 40 bytes in hex.
        QVERIFY2(bytes.startsWith(begins), bytes.left(40).toHex().constData());
        form_->workspace()->closeAllSubWindows();
    }
};

QTEST_MAIN(ViewerFeedbackTest)
#include "tst_viewer_feedback.moc"
