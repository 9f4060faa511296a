/*
 * Builds the reports menu panel: a coloured column of category buttons, up to eleven picture
 * buttons for the reports of the selected category, a draggable splitter, a background picture and
 * a status bar showing the user, the date and the time. Each control's geometry is stored in twips
 * in twips_ and turned into pixels on every place call; the setLeft/setTop/setWidth/setHeight
 * helpers read the stored twips, change one edge and place again. load builds the category
 * buttons, starts the clock, reads the picture and clicks the first category, and each category
 * click rearranges the column and refills the report buttons. openIn creates and loads a panel,
 * maximises it in the main window's workspace and hands its status bar to that window.
 */
#include "shell/MenuPanel.h"

#include "dialogs/ReportDialog.h"
#include "platform/AccessibleText.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/SessionContext.h"
#include "platform/Twips.h"
#include "platform/Workspace.h"
#include "platform/user/UserSession.h"
#include "shell/Dispatcher.h"
#include "shell/MdiReportForm.h"

#include <QDateTime>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>

namespace pelmar {
namespace {

// Column fill, the highlight and shadow edges of FlatPictureButton, and the splitter bar's fill.
const QColor kPanelColour(4, 134, 183);
const QColor kHighlight(128, 255, 255);
const QColor kShadow(0, 255, 255);
const QColor kSplitterColour(128, 128, 128);

// Design positions and sizes, in twips.
const QRectF kPanel(60, 60, 3735, 7455);
// Category button size. BuildMainMenu and ArrangeMainMenu recompute each button's top; the left
// edge stays at this rectangle's.
const QRectF kCategoryButton(0, 0, 3675, 315);
// The first report button's rectangle. Copies start from it, and BuildSubMenu keeps its left edge
// and width but sets the top and height for each list.
const QRectF kSubMenuButton(60, 480, 3555, 465);
// Only the width counts here; the bar takes its position and height from the handle.
const QRectF kSplitterBar(0, 0, 135, 0);
const QRectF kSplitterHandle(3720, 60, 150, 6645);
const QRectF kImage(3840, 60, 9975, 6975);
// The number of report buttons made; a category with more captions shows only this many.
constexpr int kSubMenuButtons = 11;

// Joined to the application folder and passed through nativePath before reading.
const QString kPictureFile = QStringLiteral("\\Reports.Jpg");

// Failures show the way every dialog shows them.
void showFailure(QWidget* parent, const QString& description) {
    ReportDialog::showFailure(parent, description);
}

// Rounds to the nearest whole number, halves to even.
double roundEven(double value) {
    // std::nearbyint follows the current rounding mode, which by default rounds to nearest with
    // ties to even: 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(value);
}

// Strips mnemonic ampersands but keeps escaped ones. "&&" is parked as a control character, single
// "&" signs are removed, then the parked ones come back as "&". "End of the &Year" becomes "End of
// the Year", and "A && B" becomes "A & B".
QString withoutAccelerator(QString caption) {
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    caption.remove(QLatin1Char('&'));
    caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return caption;
}

// The invisible strip right of the column that drags the splitter.
class SplitterHandle : public QWidget {
public:
    // Hooks set by MenuPanel; each is checked before it is called, so an unset hook is skipped.
    std::function<void()> pressed;
    std::function<void(double)> moved;
    std::function<void()> released;

    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && pressed)
            pressed();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // Without mouse tracking, moves arrive only while a button is held. x is the pointer's
        // offset inside the handle, in twips, and splitterMouseMove adds the handle's own left.
        if (moved)
            moved(pixelsToTwips(qRound(event->position().x()), this));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && released)
            released();
    }
};

// The background picture, scaled to cover its area.
class PictureArea : public QWidget {
public:
    using QWidget::QWidget;
    void setPicture(const QPixmap& picture) {
        picture_ = picture;
        update();
    }
    QPixmap picture() const { return picture_; }

protected:
    // KeepAspectRatioByExpanding covers the whole area and centres the picture, cropping the
    // overflow through a negative offset. A 400×300 picture in a 200×200 area scales to 266×200
    // and is drawn from x = -33.
    void paintEvent(QPaintEvent*) override {
        if (picture_.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSize scaled = picture_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2),
                           scaled);
        p.drawPixmap(target, picture_);
    }

private:
    QPixmap picture_;
};

struct PictureLook {
    char32_t symbol;
    QColor colour;
};

// The report pictures: a tile in the colour of the report family with a
// symbol of the report.  Some numbers serve two categories, so those
// symbols stay general.
PictureLook pictureLook(int number) {
    // clang-format off
    static const char32_t symbols[43] = {
        0,
        // 1-9: end of day (others)
        U'\u279C', U'\u2197', U'\u2695', U'\u270D', U'\u270E', U'\u2714', U'\u00B1', U'\u2211', U'\u26C1',
        // 10-13: logbooks
        U'\u2697', U'\u2622', U'\u224B', U'\u25CE',
        // 14-23: end of month (others); 22 and 23 also head the clinical months
        U'\u2630', U'\u25F4', U'\u25F7', U'\u21C4', U'\u21C6', U'\u2611', U'\u2699', U'\u2731',
        U'\u25A6', U'\u25D4',
        // 24-30: end of month (clinical area)
        U'\u224B', U'\u2702', U'\u267F', U'\u2624', U'\u25CE', U'\u2665', U'\u2756',
        // 31-33: by period and year end; 32 and 33 serve two categories
        U'\u2263', U'\u2605', U'\u2726',
        // 34-40: year end (clinical area)
        U'\u2622', U'\u224B', U'\u2702', U'\u267F', U'\u2624', U'\u25CE', U'\u2665',
        // 41-42: maintenance
        U'\u2692', U'\u2696',
    };
    // clang-format on
    // A picture takes the colour of the category whose numbers hold it.
    QColor colour = QColor::fromRgb(MenuPanel::categories().front().colour);
    // Categories are listed in ascending imageBase, so the last one whose base is at or below the
    // number wins. Number 25 passes 1, 10, 14 and 22, so it takes the fourth category's colour.
    for (const MenuPanel::Category& category : MenuPanel::categories())
        if (number >= category.imageBase)
            colour = QColor::fromRgb(category.colour);
    // Numbers outside 1 to 42 draw a question mark in the colour found above, which for numbers
    // under 1 is the first category's.
    return {number >= 1 && number <= 42 ? symbols[number] : U'?', colour};
}

// Renders a square tile of the given pixel size: a rounded rectangle with a vertical gradient from
// a lighter to a darker shade of the category colour, and the symbol centred in white at 62% of
// the side, never under 6 pixels. At the 32 pixels used by ImageListBig, the glyph is 19 pixels.
QPixmap drawPicture(int number, int size) {
    const PictureLook look = pictureLook(number);
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Inset by half a pixel so the one-pixel outline falls on whole pixels.
    const QRectF tile(0.5, 0.5, size - 1.0, size - 1.0);
    QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
    fill.setColorAt(0, look.colour.lighter(135));
    fill.setColorAt(1, look.colour.darker(115));
    p.setPen(QPen(QColor(255, 255, 255, 200), 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(tile, size * 0.2, size * 0.2);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(qMax(6, int(size * 0.62)));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(tile, Qt::AlignCenter, QString::fromUcs4(&look.symbol, 1));
    return pixmap;
}

} // namespace

// ---------------------------------------------------------------------------

FlatPictureButton::FlatPictureButton(QWidget* parent)
    : QAbstractButton(parent)
    , background_(kPanelColour)
    , highlight_(kHighlight)
    , shadow_(kShadow)
    , text_(Qt::white) {
    // Strong focus lets Tab or a click give the button focus, which paintEvent shows as a raised
    // edge.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

void FlatPictureButton::setPicture(const QPixmap& picture) {
    picture_ = picture;
    update();
}

QSize FlatPictureButton::sizeHint() const {
    // Only a hint: place sets the real geometry from twips.
    return QSize(237, 31);
}

void FlatPictureButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FlatPictureButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void FlatPictureButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, background_);

    const bool live = isEnabled();
    // Only enabled buttons get edges; an idle button is drawn flat.
    if (live && (isDown() || hovered_ || hasFocus())) {
        // Raised under the mouse or with the focus, sunken while pressed.
        const QColor topLeft = isDown() ? shadow_ : highlight_;
        const QColor bottomRight = isDown() ? highlight_ : shadow_.darker(160);
        p.setPen(topLeft);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(bottomRight);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    }

    const int margin = 4;
    // The picture side is the height minus the margins plus 2, kept between 8 and 24. A
    // 31-pixel-high button gives min(25, 24) = 24.
    const int side = qMax(8, qMin(r.height() - 2 * margin + 2, 24));
    int textLeft = margin;
    if (!picture_.isNull()) {
        const QRect target(margin, (r.height() - side) / 2, side, side);
        if (live) {
            p.drawPixmap(target, picture_);
        } else {
            // Disabled buttons draw the picture at reduced opacity, and opacity is reset so the
            // text is unaffected.
            p.setOpacity(0.45);
            p.drawPixmap(target, picture_);
            p.setOpacity(1.0);
        }
        textLeft = target.right() + 1 + 6;
    }
    // While pressed, the text moves one pixel right and down to match the sunken edge.
    const int shift = isDown() ? 1 : 0;
    const QRect textRect(textLeft + shift, shift, r.width() - textLeft - margin, r.height());
    p.setFont(font());
    p.setPen(live ? text_ : QColor(180, 215, 228));
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, text());
}

// ---------------------------------------------------------------------------

const QVector<MenuPanel::Category>& MenuPanel::categories() {
    // Order matters. The index is the category number used by categoryItems and menuItemAvailable,
    // BuildMainMenu makes one button per entry, and pictureLook relies on imageBase rising.
    // imageBase is the picture number of the category's first report; the ampersands in two
    // captions become button mnemonics.
    static const QVector<Category> list = {
        {"End of Day (Others)", 1, qRgb(0x2e, 0x8b, 0x57)},
        {"End of Day (Clinical Area)", 10, qRgb(0x11, 0x7a, 0x8b)},
        {"End of Month (Others)", 14, qRgb(0xd0, 0x7a, 0x12)},
        {"End of Month (Clinical Area)", 22, qRgb(0xc0, 0x39, 0x2b)},
        {"By Period", 31, qRgb(0x28, 0x5e, 0xc9)},
        {"End of the &Year Reports (Others)", 32, qRgb(0x4b, 0x4f, 0xb8)},
        {"End of the &Year Reports (Clinical Area)", 33, qRgb(0x7d, 0x3c, 0x98)},
        {"Maintenance", 41, qRgb(0x54, 0x6e, 0x7a)},
    };
    return list;
}

// Keeps the order of menuEntries; an index with no entries gives an empty list.
QStringList MenuPanel::categoryItems(int category) {
    QStringList captions;
    for (const MenuEntry& entry : menuEntries())
        if (entry.category == category)
            captions << QString::fromLatin1(entry.caption);
    return captions;
}

// Each number is drawn once at 32 pixels and kept in a function-local cache for the rest of the
// run.
QPixmap MenuPanel::ImageListBig(int number) {
    static QHash<int, QPixmap> cache;
    auto found = cache.constFind(number);
    if (found != cache.constEnd())
        return *found;
    const QPixmap picture = drawPicture(number, 32);
    cache.insert(number, picture);
    return picture;
}

QCursor MenuPanel::menuCursor() {
    // An arrow with the panel's blue, so the menu is recognisable under the
    // mouse.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow;
    arrow.moveTo(1, 1);
    arrow.lineTo(1, 20);
    arrow.lineTo(6, 15);
    arrow.lineTo(10, 24);
    arrow.lineTo(13, 22.5);
    arrow.lineTo(9, 14);
    arrow.lineTo(16, 14);
    arrow.closeSubpath();
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(kPanelColour.darker(140));
    p.drawPath(arrow);
    p.setPen(Qt::NoPen);
    p.setBrush(kHighlight);
    p.drawEllipse(QPointF(4.5, 10), 1.6, 1.6);
    p.end();
    // The hot spot at 1,1 is the arrow's tip.
    return QCursor(pixmap, 1, 1);
}

MenuPanel::MenuPanel(QWidget* parent)
    : MenuPanel(SignedInUser{}, parent) {
    // The delegated constructor ran with an empty user; with no signed-in user, the names in the
    // status panel stay empty.
    if (const UserSession* user = session().CurrentUser)
        user_ = {user->employeeName(), user->serverCaption()};
}

MenuPanel::MenuPanel(SignedInUser user, QWidget* parent)
    : QWidget(parent)
    , user_(std::move(user)) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(tr("Reports Menu"));
    setAccessibleName(windowTitle());
    setCursor(menuCursor());
    createControls();
}

MenuPanel::~MenuPanel() {
    // Once openIn hands the bar to the main window through setStatusBar, the bar has another
    // parent and would outlive the panel, so it is deleted here. While it is still a child, Qt
    // deletes it with the panel.
    if (statusBar_ && statusBar_->parent() != this)
        delete statusBar_;
}

void MenuPanel::createControls() {
    menuColumn_ = new QWidget(this);
    menuColumn_->setObjectName(QStringLiteral("picMainMenu"));
    menuColumn_->setAccessibleName(tr("Report categories"));
    menuColumn_->setAutoFillBackground(true);
    QPalette palette = menuColumn_->palette();
    palette.setColor(QPalette::Window, kPanelColour);
    menuColumn_->setPalette(palette);
    place(menuColumn_, kPanel);

    // Only one category button and one report button are made here; BuildMainMenu clones more from
    // their stored twips rectangles.
    categoryButtons_ << newCategoryButton(0);
    place(categoryButtons_[0], kCategoryButton);

    reportButtons_ << newSubMenuButton(0);
    place(reportButtons_[0], kSubMenuButton);
    // The first report button stays hidden until a category fills it.
    reportButtons_[0]->hide();

    pictureArea_ = new PictureArea(this);
    pictureArea_->setObjectName(QStringLiteral("Image1"));
    pictureArea_->setAccessibleName(tr("Background picture"));
    place(pictureArea_, kImage);

    auto* handle = new SplitterHandle(this);
    handle->setObjectName(QStringLiteral("imgSplitter"));
    handle->setAccessibleName(tr("Menu width"));
    handle->setCursor(Qt::SizeHorCursor);
    handle->pressed = [this] { splitterMouseDown(); };
    handle->moved = [this](double x) { splitterMouseMove(x); };
    handle->released = [this] { splitterMouseUp(); };
    splitterHandle_ = handle;
    place(splitterHandle_, kSplitterHandle);
    // Raised so the handle sits above the picture and receives the drag.
    splitterHandle_->raise();

    splitterBar_ = new QWidget(this);
    splitterBar_->setObjectName(QStringLiteral("picSplitter"));
    splitterBar_->setAccessibleName(tr("Menu width bar"));
    splitterBar_->setAutoFillBackground(true);
    palette = splitterBar_->palette();
    palette.setColor(QPalette::Window, kSplitterColour);
    splitterBar_->setPalette(palette);
    // Mouse events pass through the bar, so a drag keeps reaching the handle underneath.
    splitterBar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The handle's rectangle with the bar's width; splitterMouseDown places it again before
    // showing it.
    place(splitterBar_, QRectF(kSplitterHandle.left(), kSplitterHandle.top(), kSplitterBar.width(),
                               kSplitterHandle.height()));
    splitterBar_->hide();

    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName(QStringLiteral("StatusBar1"));
    statusBar_->setAccessibleName(tr("Status"));
    statusBar_->setSizeGripEnabled(false);
    const char* names[3] = {"Current user", "Date", "Time"};
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(statusBar_);
        panels_[i]->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i + 1));
        nameLabel(panels_[i], tr(names[i]));
        panels_[i]->setFrameShape(QFrame::StyledPanel);
        panels_[i]->setFrameShadow(QFrame::Sunken);
        panels_[i]->setContentsMargins(4, 0, 4, 0);
    }
    // The user panel stretches, while date and time stay at the right as permanent widgets.
    statusBar_->addWidget(panels_[0], 1);
    statusBar_->addPermanentWidget(panels_[1]);
    statusBar_->addPermanentWidget(panels_[2]);

    clock_ = new QTimer(this);
    // Ticks once a second after load starts it.
    clock_->setInterval(1000);
    connect(clock_, &QTimer::timeout, this, &MenuPanel::updateClock);
}

QPushButton* MenuPanel::newCategoryButton(int index) {
    auto* button = new QPushButton(menuColumn_);
    button->setObjectName(QStringLiteral("cmdMainMenu%1").arg(index));
    // index becomes both the object-name suffix and the category number passed to categoryClick.
    connect(button, &QPushButton::clicked, this, [this, index] { categoryClick(index); });
    return button;
}

FlatPictureButton* MenuPanel::newSubMenuButton(int index) {
    auto* button = new FlatPictureButton(menuColumn_);
    button->setObjectName(QStringLiteral("fltSubMenu%1").arg(index));
    QFont font = button->font();
    // Ms Sans Serif comes first and Liberation Sans is the fallback where it is missing.
    font.setFamilies({QStringLiteral("Ms Sans Serif"), QStringLiteral("Liberation Sans")});
    font.setPointSizeF(8.25);
    font.setBold(true);
    button->setFont(font);
    connect(button, &QAbstractButton::clicked, this, [this, index] { subMenuClick(index); });
    return button;
}

QStatusBar* MenuPanel::statusBar() const {
    return statusBar_;
}

QLabel* MenuPanel::statusPanel(int index) const {
    // Panels are numbered from 1; any other index gives null.
    return index >= 1 && index <= 3 ? panels_[index - 1] : nullptr;
}

double MenuPanel::windowWidthTwips() const {
    return pixelsToTwips(width(), this);
}

// --- twips geometry --------------------------------------------------------

void MenuPanel::place(QWidget* control, const QRectF& rect) {
    // Every geometry change goes through here, so twips_ always holds each control's current
    // rectangle in twips.
    twips_.insert(control, rect);
    control->setGeometry(twipsToPixels(rect, this));
}

void MenuPanel::setLeft(QWidget* control, double left) {
    // Each setter changes one edge of the stored rectangle: moving keeps the size, and resizing
    // keeps the top-left corner.
    QRectF r = twips(control);
    r.moveLeft(left);
    place(control, r);
}

void MenuPanel::setTop(QWidget* control, double top) {
    QRectF r = twips(control);
    r.moveTop(top);
    place(control, r);
}

void MenuPanel::setWidth(QWidget* control, double width) {
    QRectF r = twips(control);
    r.setWidth(width);
    place(control, r);
}

void MenuPanel::setHeight(QWidget* control, double height) {
    QRectF r = twips(control);
    r.setHeight(height);
    place(control, r);
}

// --- load ------------------------------------------------------------------

void MenuPanel::load() {
    QStringList captions;
    for (const Category& category : categories())
        captions << QString::fromLatin1(category.caption);
    BuildMainMenu(captions);

    // Joined with a fixed run of spaces between the user's name and the server name.
    panels_[0]->setText(QStringLiteral("Current User: ") + user_.employeeName +
                        QStringLiteral("         SERVER NAME: ") + user_.serverName);
    // Run once now so the date and time appear before the first tick.
    updateClock();
    clock_->start();

    // A failure here leaves load by exception, which openIn catches to delete the panel.
    loadPicture();
    // A programmatic click emits clicked, so categoryClick(0) lays out the column and fills the
    // report buttons.
    categoryButtons_[0]->click();
}

void MenuPanel::loadPicture() {
    static_cast<PictureArea*>(pictureArea_)
        ->setPicture(readPicture(existingFile(nativePath(applicationFolder() + kPictureFile))));
}

QPixmap MenuPanel::readPicture(const QString& path) {
    QImageReader reader(path);
    const QImage picture = reader.read();
    // A missing file or one that cannot be decoded gives a null image; the Error then carries the
    // reader's own message.
    if (picture.isNull())
        throw Error(QStringLiteral("The menu's background picture %1 could not be opened (%2).\n"
                                   "Reinstall the program to restore it.")
                        .arg(path, reader.errorString()));
    return QPixmap::fromImage(picture);
}

void MenuPanel::updateClock() {
    if (!statusBar_)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    // The C locale keeps the format independent of the user's language: 14:05 shows as "2:05 PM".
    const QLocale c = QLocale::c();
    panels_[1]->setText(c.toString(now.date(), QStringLiteral("MM/dd/yyyy")));
    panels_[2]->setText(c.toString(now.time(), QStringLiteral("h:mm AP")));
}

// Places one button per caption, each stacked below the previous one, and keeps one hidden spare
// after the last: whenever button i is the last one, a copy is added. Eight captions leave nine
// buttons, the ninth hidden. ArrangeMainMenu's u - 1 and fitColumnToHeight's size() >
// categories().size() both count on this spare.
void MenuPanel::BuildMainMenu(const QStringList& captions) {
    const QRectF first = twips(categoryButtons_[0]);
    for (int i = 0; i < captions.size(); ++i) {
        QPushButton* button = categoryButtons_[i];
        if (i == 0)
            setTop(button, twips(menuColumn_).top());
        else
            setTop(button, twips(categoryButtons_[i - 1]).top() + twips(button).height());
        setLeft(button, first.left());
        button->setVisible(true);
        button->setText(captions[i]);
        button->setAccessibleName(withoutAccelerator(captions[i]));
        setHeight(button, first.height());

        if (categoryButtons_.size() == i + 1) {
            QPushButton* copy = newCategoryButton(i + 1);
            place(copy, twips(categoryButtons_[0]));
            copy->hide();
            categoryButtons_ << copy;
        }
    }
    // Grows the report buttons to the fixed count once; later loads find them already made.
    while (reportButtons_.size() < kSubMenuButtons) {
        FlatPictureButton* copy = newSubMenuButton(int(reportButtons_.size()));
        place(copy, twips(reportButtons_[0]));
        copy->hide();
        reportButtons_ << copy;
    }
}

void MenuPanel::categoryClick(int k) {
    // Remembered for subMenuClick and for laying out again after a resize.
    selectedCategory_ = k;
    ArrangeMainMenu(k);
    LoadCategoryItems(k);
}

// Stacks categories 0 to k at the top of the column, each directly under the previous one.
// Categories k+1 to u-1 go to the bottom, with the last real one 100 twips above the column's end.
// In the design column (top 60, height 7455) with nine buttons of 315 twips and k = 2, buttons 0
// to 2 sit at 0, 315 and 630, button 7 at 7100 and button 3 at 5840. The spare u is never moved.
void MenuPanel::ArrangeMainMenu(int k) {
    for (int i = 0; i <= k && i < categoryButtons_.size(); ++i) {
        if (i == 0)
            setTop(categoryButtons_[0], 0);
        else
            setTop(categoryButtons_[i],
                   twips(categoryButtons_[i - 1]).top() + twips(categoryButtons_[i - 1]).height());
    }
    const int u = int(categoryButtons_.size()) - 1;
    const QRectF panel = twips(menuColumn_);
    for (int i = k + 1; i <= u - 1; ++i)
        setTop(categoryButtons_[i],
               panel.top() + panel.height() - 100 - (u - i) * twips(categoryButtons_[i]).height());
}

void MenuPanel::LoadCategoryItems(int k) {
    // An out-of-range category is ignored.
    if (k < 0 || k >= categories().size())
        return;
    // Set before BuildSubMenu because the pictures are numbered from it.
    imageBase_ = categories()[k].imageBase;
    BuildSubMenu(k, categoryItems(k));
}

void MenuPanel::BuildSubMenu(int k, const QStringList& captions) {
    const QRectF category = twips(categoryButtons_[k]);
    // The first report goes 20 twips under the selected category button.
    double y = roundEven(category.height() + category.top() + 20);
    const QRectF first = twips(reportButtons_[0]);
    const int n = qMin(int(captions.size()), int(reportButtons_.size()));
    // Buttons are 40 twips apart.  A list too long for the room above the
    // categories stacked at the bottom closes up instead of running under
    // them, so every caption stays whole and clickable.
    double gap = 40;
    // The design's height: a button squeezed in a short window grows back.
    double height = kSubMenuButton.height();
    const int u = int(categoryButtons_.size()) - 1;
    // Applies only with more than one button and a category docked below. The last category has
    // nothing under it, so its list keeps the design spacing.
    if (n > 1 && k + 1 <= u - 1) {
        // Example: with the next category at 5840, y = 965, eleven captions and height 465, room =
        // 5840 - 20 - 965 - 5115 = -260. The gap becomes 0, and the height becomes floor(465 -
        // 260/11) = 441.
        const double room = twips(categoryButtons_[k + 1]).top() - 20 - y - n * height;
        if (room < (n - 1) * gap)
            gap = qMax(0.0, std::floor(room / (n - 1)));
        // In a short window the buttons themselves give way, down to a
        // line of text each.
        if (room < 0)
            height = qMax(300.0, std::floor(height + room / n));
    }
    for (int j = 0; j < n; ++j) {
        FlatPictureButton* button = reportButtons_[j];
        QFont font = button->font();
        font.setFamilies({QStringLiteral("Ms Sans Serif"), QStringLiteral("Liberation Sans")});
        button->setFont(font);
        place(button, QRectF(first.left(), y, first.width(), height));
        button->setText(captions[j]);
        button->setAccessibleName(captions[j]);
        // Report j of the category takes picture imageBase_ + j.
        button->setPicture(ImageListBig(imageBase_ + j));
        // A report whose dialog is not part of the program cannot be chosen.
        const bool available = menuItemAvailable(k, j);
        button->setEnabled(available);
        button->setToolTip(available ? QString() : tr("Not available in this version"));
        button->setVisible(true);
        // Each next top follows from the button's placed height plus the gap: with 441 and 0, tops
        // run 965, 1406, 1847.
        y = roundEven(twips(button).height() + y + gap);
    }
    // Buttons beyond the list are hidden but keep their old captions and pictures.
    for (int j = n; j < reportButtons_.size(); ++j)
        reportButtons_[j]->setVisible(false);
    // The categories stacked at the bottom stay whole where a long list
    // reaches them.
    for (QPushButton* button : categoryButtons_)
        button->raise();
}

void MenuPanel::subMenuClick(int j) {
    try {
        // Failures are shown in a message instead of escaping into the event loop.
        OpenMenuItem(selectedCategory_, j);
    } catch (const std::exception& failure) {
        showFailure(this, failureText(failure));
    }
}

// --- splitter and layout ---------------------------------------------------

void MenuPanel::splitterMouseDown() {
    const QRectF handle = twips(splitterHandle_);
    // The bar covers the handle at half its width, truncated through int (150 gives 75), and 20
    // twips shorter. moving_ then lets splitterMouseMove act.
    place(splitterBar_, QRectF(handle.left(), handle.top(), double(int(handle.width()) / 2),
                               handle.height() - 20));
    splitterBar_->show();
    splitterBar_->raise();
    moving_ = true;
}

void MenuPanel::splitterMouseMove(double x) {
    if (!moving_)
        return;
    // pos is the pointer's x in panel twips; the bar stays at least 500 twips from either edge. In
    // a 12000-twip window, a drag to 11800 stops the bar at 11500.
    const double pos = x + twips(splitterHandle_).left();
    const double width = windowWidthTwips();
    if (pos < 500)
        setLeft(splitterBar_, 500);
    else if (pos > width - 500)
        setLeft(splitterBar_, width - 500);
    else
        setLeft(splitterBar_, pos);
}

void MenuPanel::splitterMouseUp() {
    // A click without a drag still resizes, to the bar's own left, which is the handle's, as
    // clamped by SizeControls.
    double x = twips(splitterBar_).left();
    SizeControls(x);
    splitterBar_->hide();
    moving_ = false;
}

// Keeps the column 1500 twips from either edge, then sizes everything from it. In a 15000-twip
// window with x = 4000, category buttons are 3940 wide, report buttons 3820, the handle sits at
// 4000, and the picture starts at 4150 and is 10760 wide. In a window under 3000 twips, the second
// clamp wins and x drops below 1500.
void MenuPanel::SizeControls(double& x) {
    const double width = windowWidthTwips();
    if (x < 1500)
        x = 1500;
    if (x > width - 1500)
        x = width - 1500;

    setWidth(menuColumn_, x);
    for (QPushButton* button : categoryButtons_)
        setWidth(button, x - 60);
    for (FlatPictureButton* button : reportButtons_)
        setWidth(button, x - 180);
    setLeft(splitterHandle_, x);
    setLeft(pictureArea_, x + twips(splitterHandle_).width());
    setWidth(pictureArea_, width - (twips(menuColumn_).width() + 240));
    const QRectF panel = twips(menuColumn_);
    QRectF handle = twips(splitterHandle_);
    // The handle follows the column's top and height, which fitColumnToHeight may have changed.
    handle.moveTop(panel.top());
    handle.setHeight(panel.height());
    place(splitterHandle_, handle);
}

void MenuPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The panel places the bar itself only while it still owns it; after openIn hands it over, the
    // main window lays it out.
    if (statusBar_ && statusBar_->parent() == this) {
        const int barHeight = statusBar_->sizeHint().height();
        statusBar_->setGeometry(0, height() - barHeight, width(), barHeight);
        statusBar_->raise();
    }
    fitColumnToHeight();
}

void MenuPanel::fitColumnToHeight() {
    const int bar =
        statusBar_ && statusBar_->parent() == this ? statusBar_->sizeHint().height() : 0;
    // The room above the status bar, less the column's 60-twip top and a further 20 twips.
    const double room = pixelsToTwips(height() - bar, this) - kPanel.top() - 20;
    // Clamped between one more than the number of categories times the button height (9 × 315 =
    // 2835 for eight categories) and the design's 7455.
    const double column =
        std::clamp(room, (categories().size() + 1) * kCategoryButton.height(), kPanel.height());
    // Changes under one twip are ignored, so repeated resize events do not redo the layout.
    if (qAbs(twips(menuColumn_).height() - column) < 1)
        return;
    setHeight(menuColumn_, column);
    // Before BuildMainMenu has added the spare there is nothing to arrange, so early resizes only
    // set the height.
    if (categoryButtons_.size() > categories().size()) {
        ArrangeMainMenu(selectedCategory_);
        LoadCategoryItems(selectedCategory_);
    }
}

// --- the main window's opener ---------------------------------------------

void MenuPanel::showIn(QWidget* mainWindow) {
    // While the main window is not yet visible, for example during its constructor, failures go to
    // the caller; once it is shown, they appear in a message.
    if (!mainWindow || !mainWindow->isVisible()) {
        openIn(mainWindow);
        return;
    }
    try {
        openIn(mainWindow);
    } catch (const std::exception& failure) {
        showFailure(mainWindow, failureText(failure));
    }
}

QMdiSubWindow* MenuPanel::openIn(QWidget* mainWindow) {
    // Uses the given form's workspace and falls back to the shared main workspace.
    QMdiArea* area = nullptr;
    if (auto* form = qobject_cast<MdiReportForm*>(mainWindow))
        area = form->workspace();
    if (!area)
        area = mainWorkspace();
    if (!area)
        throw Error(QStringLiteral("The menu cannot be shown: the main window is not open."));

    auto* panel = new MenuPanel;
    try {
        // load runs before the panel enters the workspace, so a failure deletes the half-built
        // panel and rethrows, leaving the workspace untouched.
        panel->load();
    } catch (...) {
        delete panel;
        throw;
    }
    QMdiSubWindow* window = area->addSubWindow(panel, Qt::SubWindow | Qt::FramelessWindowHint);
    // MdiReportForm's isMenuPanel tests this name.
    window->setObjectName(QStringLiteral("frmMainWindow"));
    window->setWindowTitle(panel->windowTitle());
    // Closing the form's children deletes the panel, and MdiReportForm opens a fresh one when
    // needed.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->showMaximized();
    if (auto* form = qobject_cast<MdiReportForm*>(mainWindow))
        form->setStatusBar(panel->statusBar());
    // The menu always fills the workspace when it comes to the front.
    QObject::connect(area, &QMdiArea::subWindowActivated, window, [window](QMdiSubWindow* active) {
        if (active == window && !window->isMaximized())
            window->showMaximized();
    });
    return window;
}

} // namespace pelmar
