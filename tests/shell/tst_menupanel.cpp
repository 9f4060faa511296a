/*
 * Tests the report menu panel: its layout after load, how picking a category restacks category
 * buttons and shows that category's reports, the splitter drag and width clamping, the status bar,
 * picture loading, which buttons are enabled and their accessible names. Positions are read in
 * twips through panel.twips(widget), the unit the layout is written in. Fixture builds a panel for
 * a signed-in user, sizes it to 1000 x 700 pixels, loads it and shows it, and most tests start
 * from that state. The last two tests install MenuPanel::showIn as the main window's panel opener
 * to check the panel inside MdiReportForm, and clear it again because the opener is static.
 */
#include "UiDriver.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/Twips.h"
#include "shell/Dispatcher.h"
#include "shell/MdiReportForm.h"
#include "shell/MenuPanel.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace pelmar;
using namespace pelmar::test;

namespace {

// Captions in button order; the & marks a mnemonic and is dropped from accessible names, as
// checked near the end of this file.
const QStringList kCategories = {
    "End of Day (Others)",
    "End of Day (Clinical Area)",
    "End of Month (Others)",
    "End of Month (Clinical Area)",
    "By Period",
    "End of the &Year Reports (Others)",
    "End of the &Year Reports (Clinical Area)",
    "Maintenance",
};

// The panel's column: top 60, 7455 high; category buttons 315 high, stacked
// 100 twips above its bottom edge when they follow the selected one.
constexpr double kStackBase = 60 + 7455 - 100;
// With kStackBase 7415, the last category (7) sits at 7415 - 315 = 7100 and category 1 at 7415 - 7
// * 315 = 5210 when category 0 is selected.
constexpr double kButtonHeight = 315;

// load() runs after resize and before show(), so every test sees the layout load produces at this
// size.
struct Fixture {
    MenuPanel panel{MenuPanel::SignedInUser{"Ana", "DB1"}};
    Fixture() {
        panel.resize(1000, 700);
        panel.load();
        panel.show();
    }
};

// The panel keeps a fixed set of report buttons and hides those the selected category does not
// use, so this yields the indexes now in use.
QList<int> visibleSubMenus(const MenuPanel& panel) {
    QList<int> shown;
    for (int j = 0; j < panel.fltSubMenuCount(); ++j)
        if (panel.fltSubMenu(j)->isVisible())
            shown << j;
    return shown;
}

// Does nothing; registering it under a dialog name is enough to enable the buttons that open that
// dialog.
void openPeriodDialog(const std::optional<QString>&) {}

} // namespace

class MenuPanelTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void designAfterLoad();
    void categorySelection_data();
    void categorySelection();
    void switchingHidesTheOtherButtons();
    void splitterStopsAtItsLimits_data();
    void splitterStopsAtItsLimits();
    void splitterFollowsTheMouse();
    void sizeControlsClamps_data();
    void sizeControlsClamps();
    void statusBarShowsUserServerDateAndTime();
    void unreadablePictureNamesItsPath();
    void pictureNamedInAnotherCaseLoads();
    void picturesAreDistinctAndFit();
    void buttonsOfExistingDialogsAreEnabled();
    void everyControlHasAnAccessibleName();
    void mainWindowShowsThePanelAndReloadsItAfterNo();
    void defaultSizeKeepsEveryButtonWholeAndTheStatusBarInSight();
};

void MenuPanelTest::initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    // Fixes the number and AM/PM formats the status bar checks rely on.
    QLocale::setDefault(QLocale::c());
}

void MenuPanelTest::designAfterLoad() {
    Fixture f;
    MenuPanel& panel = f.panel;
    QCOMPARE(panel.objectName(), QString("frmMain"));
    QCOMPARE(panel.SelectedCategory(), 0);
    QCOMPARE(panel.ImageBase(), 1);
    // The category column: 60 twips in from the top left, 3735 wide and 7455 high.
    QCOMPARE(panel.twips(panel.picMainMenu()), QRectF(60, 60, 3735, 7455));
    QCOMPARE(panel.picMainMenu()->palette().color(QPalette::Window), QColor(4, 134, 183));
    QCOMPARE(panel.twips(panel.imgSplitter()), QRectF(3720, 60, 150, 6645));
    QCOMPARE(panel.twips(panel.image1()), QRectF(3840, 60, 9975, 6975));
    QVERIFY(!panel.picSplitter()->isVisible());
    QCOMPARE(panel.cursor().shape(), Qt::BitmapCursor);
    QCOMPARE(panel.imgSplitter()->cursor().shape(), Qt::SizeHorCursor);

    // Eight categories and a hidden ninth button.
    QCOMPARE(panel.cmdMainMenuCount(), 9);
    // Index 8 exists but stays hidden; only 0 to 7 are categories.
    QVERIFY(!panel.cmdMainMenu(8)->isVisible());
    for (int i = 0; i < 8; ++i) {
        QPushButton* button = panel.cmdMainMenu(i);
        QCOMPARE(button->text(), kCategories[i]);
        QVERIFY(button->isVisible());
        const QRectF at = panel.twips(button);
        QCOMPARE(at.left(), 0.0);
        QCOMPARE(at.size(), QSizeF(3675, 315));
        // Category 0 is the selection after load, so it alone stacks from the top at 0; the rest
        // stack at the bottom.
        QCOMPARE(at.top(), i == 0 ? 0.0 : kStackBase - (8 - i) * kButtonHeight);
        // The widget sits where its twips say.
        QCOMPARE(button->geometry(), twipsToPixels(at, &panel));
    }

    // Nine reports under the first category, eleven buttons in all.
    QCOMPARE(panel.fltSubMenuCount(), 11);
    QCOMPARE(visibleSubMenus(panel), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    for (int j = 0; j < 9; ++j) {
        FlatPictureButton* button = panel.fltSubMenu(j);
        // Tops step by 505, a 465 button plus a 40 gap: report 0 at 335, report 8 at 335 + 8 * 505
        // = 4375.
        QCOMPARE(panel.twips(button), QRectF(60, 335 + 505 * j, 3555, 465));
        QCOMPARE(button->font().family(), QString("Ms Sans Serif"));
        QVERIFY(button->font().bold());
        QCOMPARE(button->font().pointSizeF(), 8.25);
        QCOMPARE(button->background(), QColor(4, 134, 183));
        QCOMPARE(button->highlight(), QColor(128, 255, 255));
        QCOMPARE(button->shadow(), QColor(0, 255, 255));
        QCOMPARE(button->textColour(), QColor(Qt::white));
        // ImageBase is 1 after load, so report j shows picture 1 + j.
        QCOMPARE(button->picture().toImage(), MenuPanel::ImageListBig(1 + j).toImage());
    }
    QCOMPARE(panel.fltSubMenu(8)->text(), QString("Cash Collection Report"));
}

void MenuPanelTest::categorySelection_data() {
    QTest::addColumn<int>("category");
    QTest::addColumn<int>("imageBase");
    QTest::addColumn<QStringList>("captions");
    // Spacing between report tops: 505 normally, 487 for the category with ten reports.
    QTest::addColumn<double>("step");
    QTest::newRow("End of Day (Clinical Area)")
        << 1 << 10
        << QStringList{"Laboratory Examination Logbook", "X-Ray Examination Logbook",
                       "Ultrasound Examination Logbook", "CT Scan Examination Logbook"}
        << 505.0;
    QTest::newRow("End of Month (Others)")
        << 2 << 14
        << QStringList{"Patient's Account Status Report",  "Aging Analysis - Detail Report",
                       "Aging Analysis - Summary",         "Payable Aging Analysis - Detail",
                       "Payable Aging Analysis - Summary", "Monthly Summary of Audit Trail",
                       "Monthly Apparatus Report",         "Monthly Miscellaneous Report",
                       "Aging Analysis - Summary(CLASS)",  "Aging Computation w/ Income Interest"}
        << 487.0;
    QTest::newRow("End of Month (Clinical Area)")
        << 3 << 22
        << QStringList{"Monthly Laboratory Report",       "Monthly XRay Report",
                       "Monthly Ultrasound Report",       "Monthly Operating Room Report",
                       "Monthly Physical Therapy Report", "Monthly RTS Report",
                       "Monthly CT Scan Report",          "Monthly Delivery Room Report",
                       "Monthly Package Deal Report"}
        << 505.0;
    QTest::newRow("By Period") << 4 << 31
                               << QStringList{"List of Admissions", "Senior Citizen Income Report"}
                               << 505.0;
    QTest::newRow("Year End (Others)")
        << 5 << 32 << QStringList{"Year End Apparatus Report", "Year End Miscellaneous Report"}
        << 505.0;
    QTest::newRow("Year End (Clinical Area)")
        << 6 << 33
        << QStringList{"Year End Laboratory Report",       "Year End X Ray  Report",
                       "Year End Ultrasound Report",       "Year End Operating Room  Report",
                       "Year End Physical Therapy Report", "Year End RTS  Report",
                       "Year End CT Scan  Report",         "Year End Delivery Room  Report"}
        << 505.0;
    QTest::newRow("Maintenance") << 7 << 41
                                 << QStringList{"Miscellaneous Reports",
                                                "Quarterly Summary of Sales Report"}
                                 << 505.0;
}

void MenuPanelTest::categorySelection() {
    QFETCH(int, category);
    QFETCH(int, imageBase);
    QFETCH(QStringList, captions);
    QFETCH(double, step);
    Fixture f;
    MenuPanel& panel = f.panel;
    QTest::mouseClick(panel.cmdMainMenu(category), Qt::LeftButton);
    QCOMPARE(panel.SelectedCategory(), category);
    QCOMPARE(panel.ImageBase(), imageBase);

    // The chosen category and those before it stack from the top, the rest
    // at the bottom of the column.
    for (int i = 0; i < 8; ++i) {
        const double top = panel.twips(panel.cmdMainMenu(i)).top();
        // E.g. category 2: buttons 0 to 2 at 0, 315 and 630, button 3 at 7415 - 5 * 315 = 5840.
        QCOMPARE(top, i <= category ? i * kButtonHeight : kStackBase - (8 - i) * kButtonHeight);
    }
    // The reports follow the chosen category, 20 twips below it, 40 apart,
    // closer where ten of them would otherwise run under the stacked
    // categories.
    const double first = (category + 1) * kButtonHeight + 20;
    QStringList shown;
    for (int j : visibleSubMenus(panel)) {
        FlatPictureButton* button = panel.fltSubMenu(j);
        shown << button->text();
        QCOMPARE(panel.twips(button).top(), first + j * step);
        // Category 7 is last, so no button follows it to check against.
        if (category < 7)
            QVERIFY(panel.twips(button).bottom() <=
                    panel.twips(panel.cmdMainMenu(category + 1)).top());
        QCOMPARE(button->picture().toImage(), MenuPanel::ImageListBig(imageBase + j).toImage());
    }
    QCOMPARE(shown, captions);
}

void MenuPanelTest::switchingHidesTheOtherButtons() {
    Fixture f;
    MenuPanel& panel = f.panel;
    // Counts after load, after choosing categories 2 and 4, and back on 0 show each switch hides
    // the previous category's extra buttons.
    QCOMPARE(visibleSubMenus(panel).size(), 9);
    panel.cmdMainMenu(2)->click();
    QCOMPARE(visibleSubMenus(panel).size(), 10);
    panel.cmdMainMenu(4)->click();
    QCOMPARE(visibleSubMenus(panel), (QList<int>{0, 1}));
    panel.cmdMainMenu(0)->click();
    QCOMPARE(visibleSubMenus(panel).size(), 9);
    QCOMPARE(panel.SelectedCategory(), 0);
}

void MenuPanelTest::splitterStopsAtItsLimits_data() {
    QTest::addColumn<double>("mouseX");
    QTest::addColumn<double>("barLeft"); // negative: window width minus it
    QTest::addColumn<double>("panelWidth");
    // The rows fit a move measured from the bar's start at 3720: 3720 + 1280 = 5000; the far moves
    // stop the bar at 500 or the window width minus 500, while the released width stops at 1500 or
    // the window width minus 1500.
    QTest::newRow("far left") << -9000.0 << 500.0 << 1500.0;
    QTest::newRow("inside") << 1280.0 << 5000.0 << 5000.0;
    QTest::newRow("far right") << 90000.0 << -500.0 << -1500.0;
}

void MenuPanelTest::splitterStopsAtItsLimits() {
    QFETCH(double, mouseX);
    QFETCH(double, barLeft);
    QFETCH(double, panelWidth);
    Fixture f;
    MenuPanel& panel = f.panel;
    const double width = panel.windowWidthTwips();
    // Resolves the negative convention against the real window width.
    if (barLeft < 0)
        barLeft += width;
    if (panelWidth < 0)
        panelWidth += width;

    panel.splitterMouseDown();
    QVERIFY(panel.Moving());
    QVERIFY(panel.picSplitter()->isVisible());
    // While dragging, the bar is 75 twips wide and 6625 high at the handle's old left edge.
    QCOMPARE(panel.twips(panel.picSplitter()), QRectF(3720, 60, 75, 6625));
    panel.splitterMouseMove(mouseX);
    QCOMPARE(panel.twips(panel.picSplitter()).left(), barLeft);
    // Only the bar moves while dragging.
    QCOMPARE(panel.twips(panel.picMainMenu()).width(), 3735.0);

    panel.splitterMouseUp();
    QVERIFY(!panel.Moving());
    QVERIFY(!panel.picSplitter()->isVisible());
    QCOMPARE(panel.twips(panel.picMainMenu()).width(), panelWidth);
    for (int i = 0; i < panel.cmdMainMenuCount(); ++i)
        QCOMPARE(panel.twips(panel.cmdMainMenu(i)).width(), panelWidth - 60);
    for (int j = 0; j < panel.fltSubMenuCount(); ++j)
        QCOMPARE(panel.twips(panel.fltSubMenu(j)).width(), panelWidth - 180);
    QCOMPARE(panel.twips(panel.imgSplitter()), QRectF(panelWidth, 60, 150, 7455));
    QCOMPARE(panel.twips(panel.image1()).left(), panelWidth + 150);
    QCOMPARE(panel.twips(panel.image1()).width(), width - (panelWidth + 240));

    // Moving without a press does nothing.
    panel.splitterMouseMove(2000);
    QVERIFY(!panel.picSplitter()->isVisible());
}

void MenuPanelTest::splitterFollowsTheMouse() {
    Fixture f;
    MenuPanel& panel = f.panel;
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QWidget* handle = panel.imgSplitter();
    // Presses 2 pixels into the handle so the drag starts on it.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(2, 20));
    QVERIFY(panel.Moving());
    // Built by hand because QTest::mouseMove cannot report a held button; LeftButton in the button
    // state makes this a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(-300, 20), handle->mapToGlobal(QPointF(-300, 20)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    // 300 pixels left of the handle lies past the left limit, so the bar stops at 500.
    QCOMPARE(panel.twips(panel.picSplitter()).left(), 500.0);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(-300, 20));
    QVERIFY(!panel.Moving());
    // The released width is clamped to 1500, so category buttons are 1500 - 60 = 1440 twips.
    QCOMPARE(panel.twips(panel.cmdMainMenu(3)).width(), 1440.0);
    QCOMPARE(panel.cmdMainMenu(3)->width(), twipsToPixels(1440, &panel));
}

void MenuPanelTest::sizeControlsClamps_data() {
    QTest::addColumn<double>("requested");
    QTest::addColumn<double>("clamped"); // negative: window width minus it
    // SizeControls writes the clamped value back through its reference argument; values in range
    // stay unrounded, as 4321.5 shows.
    QTest::newRow("below the least") << 200.0 << 1500.0;
    QTest::newRow("the least") << 1500.0 << 1500.0;
    QTest::newRow("between") << 4321.5 << 4321.5;
    QTest::newRow("beyond the window") << 1e6 << -1500.0;
}

void MenuPanelTest::sizeControlsClamps() {
    QFETCH(double, requested);
    QFETCH(double, clamped);
    Fixture f;
    MenuPanel& panel = f.panel;
    if (clamped < 0)
        clamped += panel.windowWidthTwips();
    double x = requested;
    panel.SizeControls(x);
    QCOMPARE(x, clamped);
    QCOMPARE(panel.twips(panel.cmdMainMenu(0)).width(), clamped - 60);
    // Report button 10 is hidden after load yet still resized, so sizing does not skip hidden
    // buttons.
    QCOMPARE(panel.twips(panel.fltSubMenu(10)).width(), clamped - 180);
}

void MenuPanelTest::statusBarShowsUserServerDateAndTime() {
    Fixture f;
    MenuPanel& panel = f.panel;
    QCOMPARE(panel.statusPanel(1)->text(), QString("Current User: Ana         SERVER NAME: DB1"));
    const QString date = panel.statusPanel(2)->text();
    // Yesterday is accepted in case midnight passes between building the panel and reading the
    // date.
    QVERIFY2(date == QDate::currentDate().toString("MM/dd/yyyy") ||
                 date == QDate::currentDate().addDays(-1).toString("MM/dd/yyyy"),
             qPrintable(date));
    QVERIFY2(QRegularExpression("^\\d{1,2}:\\d\\d (AM|PM)$")
                 .match(panel.statusPanel(3)->text())
                 .hasMatch(),
             qPrintable(panel.statusPanel(3)->text()));
    // The clock keeps going.
    panel.statusPanel(3)->setText("stale");
    // The text is overwritten to prove a timer refreshes it within three seconds.
    QTRY_VERIFY_WITH_TIMEOUT(panel.statusPanel(3)->text() != "stale", 3000);
    // The status bar sits flush with the panel's bottom edge.
    QVERIFY(panel.statusBar()->geometry().bottom() == panel.rect().bottom());
}

void MenuPanelTest::unreadablePictureNamesItsPath() {
    // The picture next to the program loads.
    {
        Fixture f;
        QVERIFY(QFile::exists(nativePath(applicationFolder() + "\\Reports.Jpg")));
    }
    QTemporaryDir dir;
    const QString missing = dir.filePath("Reports.Jpg");
    const QString garbage = dir.filePath("Garbage.Jpg");
    QFile file(garbage);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    // Both a missing file and one that is not an image must throw Error naming the path.
    for (const QString& path : {missing, garbage}) {
        try {
            MenuPanel::readPicture(path);
            QFAIL("expected an error");
        } catch (const Error& error) {
            QVERIFY2(error.description().contains(path), qPrintable(error.description()));
        }
    }
}

// The package installs the picture as reports.jpg; the program asks for
// Reports.Jpg.  Another file in the folder is never taken for it.
void MenuPanelTest::pictureNamedInAnotherCaseLoads() {
    QTemporaryDir dir;
    QVERIFY(QFile::copy(nativePath(applicationFolder() + "\\Reports.Jpg"),
                        dir.filePath("reports.jpg")));
    QVERIFY(QFile::copy(dir.filePath("reports.jpg"), dir.filePath("Reports.png")));
    const QString asked = nativePath(dir.path() + "\\Reports.Jpg");
    // existingFile matches the asked name regardless of case, and never takes Reports.png for it.
    QCOMPARE(existingFile(asked), dir.filePath("reports.jpg"));
    QVERIFY(!MenuPanel::readPicture(existingFile(asked)).isNull());
    QVERIFY(QFile::remove(dir.filePath("reports.jpg")));
    // With no match left, the asked path comes back unchanged.
    QCOMPARE(existingFile(asked), asked);
}

void MenuPanelTest::picturesAreDistinctAndFit() {
    QList<QImage> seen;
    // Pictures 1 to 42 must all load at 32 x 32 and differ from each other.
    for (int n = 1; n <= 42; ++n) {
        const QImage picture = MenuPanel::ImageListBig(n).toImage();
        QVERIFY2(!picture.isNull(), qPrintable(QString::number(n)));
        QCOMPARE(picture.size(), QSize(32, 32));
        QVERIFY2(!seen.contains(picture), qPrintable(QString("picture %1 repeats").arg(n)));
        seen << picture;
    }
    // The picture fits its button's height.
    Fixture f;
    QVERIFY(f.panel.fltSubMenu(0)->height() >= 24);
}

void MenuPanelTest::buttonsOfExistingDialogsAreEnabled() {
    // Dialog openers are global, so this one is removed below before the test ends.
    setDialogOpener("frmReportPeriod", &openPeriodDialog);
    Fixture f;
    MenuPanel& panel = f.panel;
    QList<bool> enabled;
    for (int j : visibleSubMenus(panel))
        enabled << panel.fltSubMenu(j)->isEnabled();
    // Daily Income Report and Adjustments Report open the period dialog.
    QCOMPARE(enabled, (QList<bool>{false, true, false, false, false, false, true, false, false}));
    setDialogOpener("frmReportPeriod", nullptr);
    // Clicking the category again re-evaluates enabled state after the opener is removed.
    panel.cmdMainMenu(0)->click();
    QVERIFY(!panel.fltSubMenu(1)->isEnabled());
}

void MenuPanelTest::everyControlHasAnAccessibleName() {
    Fixture f;
    MenuPanel& panel = f.panel;
    for (int category = 0; category < 8; ++category) {
        panel.cmdMainMenu(category)->click();
        const QList<QWidget*> controls = panel.findChildren<QWidget*>();
        for (QWidget* control : controls) {
            // Skips hidden controls and Qt's own internal children, whose names start with "qt_".
            if (!control->isVisibleTo(&panel) || control->objectName().startsWith("qt_"))
                continue;
            QVERIFY2(!control->accessibleName().isEmpty(),
                     qPrintable(control->metaObject()->className() + QString(" ") +
                                control->objectName()));
        }
    }
    QCOMPARE(panel.cmdMainMenu(5)->accessibleName(), QString("End of the Year Reports (Others)"));
    panel.cmdMainMenu(6)->click();
    // The double space in the caption carries into the accessible name.
    QCOMPARE(panel.fltSubMenu(1)->accessibleName(), QString("Year End X Ray  Report"));
}

void MenuPanelTest::mainWindowShowsThePanelAndReloadsItAfterNo() {
    MdiReportForm::setMenuPanelOpener(&MenuPanel::showIn);
    MdiReportForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // showIn puts the panel in the workspace as the only, maximized child.
    QCOMPARE(form.workspace()->subWindowList().size(), 1);
    QMdiSubWindow* window = form.workspace()->subWindowList().first();
    auto* panel = qobject_cast<MenuPanel*>(window->widget());
    QVERIFY(panel);
    QVERIFY(window->isMaximized());
    panel->cmdMainMenu(3)->click();
    QCOMPARE(panel->SelectedCategory(), 3);

    answerMessageBox("No");
    form.findChild<QAction*>("mnuExit")->trigger();
    QVERIFY(form.isVisible());
    // The old panel goes on a later event pass and a new one replaces it, so the count is polled.
    QTRY_COMPARE(form.workspace()->subWindowList().size(), 1);
    auto* again = qobject_cast<MenuPanel*>(form.workspace()->subWindowList().first()->widget());
    QVERIFY(again);
    // The new panel starts fresh: category 0 with nine reports, not the category 3 chosen before.
    QCOMPARE(again->SelectedCategory(), 0);
    QCOMPARE(visibleSubMenus(*again).size(), 9);
    MdiReportForm::setMenuPanelOpener({});
}

namespace {

// Whether the widget is what the window shows at each corner of it: not
// covered by another widget, not cut off by its parents.
bool wholeInSight(const QWidget& window, const QWidget* widget) {
    // Probes sit 2 pixels inside each corner so a neighbour sharing the edge does not count as
    // covering it.
    const QRect r = widget->rect().adjusted(2, 2, -2, -2);
    for (const QPoint corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()}) {
        // childAt gives the deepest widget at a point; the widget itself or any of its descendants
        // counts as in sight.
        const QWidget* top = window.childAt(window.mapFromGlobal(widget->mapToGlobal(corner)));
        if (!top || (top != widget && !widget->isAncestorOf(top)))
            return false;
    }
    return true;
}

} // namespace

// The main window at the size it opens with on a 1280 x 800 screen.
void MenuPanelTest::defaultSizeKeepsEveryButtonWholeAndTheStatusBarInSight() {
    MdiReportForm::setMenuPanelOpener(&MenuPanel::showIn);
    MdiReportForm form;
    // 853 x 533 is two thirds of 1280 x 800, rounded down.
    form.resize(853, 533);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* panel = form.findChild<MenuPanel*>();
    QVERIFY(panel);
    auto* bar = form.findChild<QStatusBar*>("StatusBar1");
    QVERIFY(bar);
    for (int k = 0; k < MenuPanel::categories().size(); ++k) {
        panel->cmdMainMenu(k)->click();
        // Lets the click's relayout happen before checking sight.
        QTest::qWait(0);
        QVERIFY2(wholeInSight(form, bar), qPrintable(QString("category %1: status bar").arg(k)));
        for (int i = 0; i < MenuPanel::categories().size(); ++i)
            QVERIFY2(wholeInSight(form, panel->cmdMainMenu(i)),
                     qPrintable(QString("category %1: %2 not whole")
                                    .arg(k)
                                    .arg(panel->cmdMainMenu(i)->accessibleName())));
        for (int j : visibleSubMenus(*panel))
            QVERIFY2(wholeInSight(form, panel->fltSubMenu(j)),
                     qPrintable(QString("category %1: %2 not whole")
                                    .arg(k)
                                    .arg(panel->fltSubMenu(j)->accessibleName())));
    }
    // A viewer maximized over the menu leaves the user, date and time in sight.
    QMdiSubWindow* viewer = form.workspace()->addSubWindow(new QWidget);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->showMaximized();
    QTest::qWait(0);
    QVERIFY(wholeInSight(form, viewer->widget()));
    QVERIFY(wholeInSight(form, bar));
    QVERIFY(wholeInSight(form, panel->statusPanel(1)));
    QVERIFY(!panel->statusPanel(1)->text().isEmpty());
    // Closing the panel takes its status bar with it; the next one brings its own.
    answerMessageBox("No");
    // The close asks for confirmation; answering No keeps the form and brings a new panel.
    form.close();
    QTRY_VERIFY(form.findChild<MenuPanel*>());
    // Exactly one StatusBar1 shows the old panel's bar left with it.
    QTRY_COMPARE(form.findChildren<QStatusBar*>("StatusBar1").size(), 1);
    QVERIFY(wholeInSight(form, form.findChild<QStatusBar*>("StatusBar1")));
    MdiReportForm::setMenuPanelOpener({});
}

QTEST_MAIN(MenuPanelTest)
#include "tst_menupanel.moc"
