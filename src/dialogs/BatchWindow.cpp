/*
 * Builds one batch window from a Design table and runs its reports. The constructor turns the
 * Design's boxes into check boxes laid out in columns, and wires each box, Select All, View, Print
 * and Close to a handler. loadForm runs once before the first show: it sets the date from the
 * server date and disables View and Print. Each box click adjusts a tick count that enables or
 * disables the run buttons. A run walks design_.rows in order and runs each row whose box is
 * ticked through runHandler, which shows the first failure and keeps the window open.
 */
#include "dialogs/BatchWindow.h"

#include "platform/Hourglass.h"
#include "platform/SessionContext.h"
#include "platform/Twips.h"
#include "platform/Workspace.h"
#include "reporting/WholeRun.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelmar {
namespace {

// With auto-default off, a focused button does not become the default button, so Enter does not
// press it. The accessible name drops the '&' mnemonic marker, so "&View" is read as "View".
QPushButton* flatButton(const QString& caption, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    button->setAutoDefault(false);
    return button;
}

} // namespace

BatchWindow::BatchWindow(Design design, QWidget* parent)
    : ReportDialog(parent)
    , design_(std::move(design))
    , picker_(new QDateEdit(this))
    , selectAll_(flatButton(QStringLiteral("&Select All"), QStringLiteral("cmdSelectAll"), this))
    , view_(flatButton(QStringLiteral("&View"), QStringLiteral("cmdOK1"), this))
    , print_(flatButton(QStringLiteral("&Print"), QStringLiteral("cmdOK0"), this))
    , close_(flatButton(QStringLiteral("&Close"), QStringLiteral("cmdCancel"), this)) {
    setObjectName(design_.objectName);
    setWindowTitle(design_.caption);
    applyDialogLook(this, {.font = font()});

    auto* banner = new QLabel(design_.banner, this);
    banner->setObjectName(QStringLiteral("Label2"));
    QFont bannerFont(QStringLiteral("Times New Roman"));
    bannerFont.setPointSizeF(20.25);
    bannerFont.setBold(true);
    banner->setFont(bannerFont);
    banner->setAlignment(Qt::AlignCenter);
    banner->setAutoFillBackground(true);
    banner->setStyleSheet(QStringLiteral("color: #400040; background: #ffffc0; padding: 6px;"));

    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* columnsLayout = new QHBoxLayout(frame);
    // A box's index in design_.boxes is the number in its object name, the index passed to
    // chkOption_Click and the value Row::box refers to.
    for (int index = 0; index < design_.boxes.size(); ++index) {
        auto* check = new QCheckBox(design_.boxes[index].caption, frame);
        check->setObjectName(QStringLiteral("chkOption%1").arg(index));
        check->setAccessibleName(QString(design_.boxes[index].caption).remove(QLatin1Char('&')));
        check->setEnabled(design_.boxes[index].enabled);
        connect(check, &QCheckBox::toggled, this,
                [this, index](bool ticked) { chkOption_Click(index, ticked); });
        boxes_ << check;
    }
    QList<QList<int>> columns = design_.columns;
    // With no columns given, the boxes are split into two columns and the first column takes the
    // odd one: five boxes give half = 3, so indexes 0 to 2 go left and 3 to 4 go right.
    if (columns.isEmpty()) {
        const int half = int(boxes_.size() + 1) / 2;
        columns = {{}, {}};
        for (int index = 0; index < boxes_.size(); ++index)
            columns[index < half ? 0 : 1] << index;
    }
    for (const QList<int>& column : columns) {
        auto* columnLayout = new QVBoxLayout;
        // boxes_.at requires every index listed in design_.columns to be a valid box index.
        for (int index : column)
            columnLayout->addWidget(boxes_.at(index));
        columnLayout->addStretch();
        columnsLayout->addLayout(columnLayout);
    }

    auto* prompt = new QLabel(design_.prompt, this);
    prompt->setObjectName(QStringLiteral("Label1"));
    QFont promptFont(QStringLiteral("Arial"));
    promptFont.setPointSizeF(12);
    promptFont.setBold(true);
    prompt->setFont(promptFont);
    prompt->setBuddy(picker_);
    picker_->setObjectName(design_.pickerName);
    picker_->setDisplayFormat(design_.displayFormat);
    // Only a format that shows the day gets a calendar popup; a month-and-year format is changed
    // with the spin arrows.
    picker_->setCalendarPopup(design_.displayFormat.contains(QLatin1String("dd")));
    picker_->setAccessibleName(design_.prompt);

    connect(selectAll_, &QPushButton::clicked, this, [this] { cmdSelectAll_Click(); });
    connect(print_, &QPushButton::clicked, this, [this] { cmdOK_Click(0); });
    connect(view_, &QPushButton::clicked, this, [this] { cmdOK_Click(1); });
    connect(close_, &QPushButton::clicked, this, &QWidget::close);

    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(prompt);
    dateRow->addWidget(picker_);
    dateRow->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(selectAll_);
    buttons->addStretch();
    buttons->addWidget(view_);
    buttons->addWidget(print_);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(banner);
    layout->addLayout(dateRow);
    layout->addWidget(frame);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void BatchWindow::showEvent(QShowEvent* event) {
    // Near the top left of the workspace, clear of the main window's menu
    // bar and toolbar.  The window's own frame is not known before it is
    // first shown; the main window's, drawn by the same window manager, is.
    QMdiArea* area = mainWorkspace();
    // placed_ becomes true on the first show even when no workspace is visible, so the window is
    // placed at most once and a later show keeps the position the user gave it.
    if (!placed_ && area && area->isVisible()) {
        const QWidget* main = area->window();
        // titleBar is the height of the main window's frame above its client area: a client top 30
        // pixels below the frame top gives 30, and the window is pushed down by that much.
        const int titleBar = std::max(0, main->geometry().top() - main->frameGeometry().top());
        const QPoint client = area->mapToGlobal(QPoint(0, 0)) +
                              QPoint(twipsToPixels(10, this), twipsToPixels(100, this) + titleBar);
        setGeometry(QRect(client, size()));
    }
    placed_ = true;
    ReportDialog::showEvent(event);
}

void BatchWindow::loadForm() {
    // This is a starting position in parent coordinates; showEvent later places the window against
    // the workspace.
    move(twipsToPixels(10, this), twipsToPixels(100, this));
    const QDate today = session().ServerDate.date();
    picker_->setMaximumDate(today);
    // With MonthOfServerDate, a server date on the 17th of a month starts the picker on the 1st of
    // that month.
    picker_->setDate(design_.pickerStart == PickerStart::MonthOfServerDate
                         ? QDate(today.year(), today.month(), 1)
                         : today);
    tickedCount_ = 0;
    // Nothing is ticked yet, so there is nothing to run.
    view_->setEnabled(false);
    print_->setEnabled(false);
}

void BatchWindow::chkOption_Click(int, bool ticked) {
    // Each toggle adds or removes one tick. The count is clamped at zero so it never goes
    // negative, and View and Print stay enabled only while it is positive.
    tickedCount_ = qint16(tickedCount_ + (ticked ? 1 : -1));
    if (tickedCount_ <= 0)
        tickedCount_ = 0;
    view_->setEnabled(tickedCount_ > 0);
    print_->setEnabled(tickedCount_ > 0);
}

void BatchWindow::cmdSelectAll_Click() {
    // setChecked emits toggled only for boxes that were unticked, and each of those goes through
    // chkOption_Click. The count is then set outright to the number of boxes.
    for (QCheckBox* check : std::as_const(boxes_))
        check->setChecked(true);
    tickedCount_ = qint16(boxes_.size());
}

void BatchWindow::cmdOK_Click(int index) {
    // Print (index 0) asks each report to print directly; View (index 1) does not.
    const BatchRun run{picker_->date(), index == 0};
    const bool ran = runHandler([this, &run] {
        Hourglass hourglass;
        for (const Row& row : std::as_const(design_.rows)) {
            // Each report is a run of its own: one that meets a broken
            // connection runs again without printing the others twice.
            if (boxes_.at(row.box)->isChecked() && row.run)
                runWhole([&] { row.run(run); });
        }
    });
    // The window closes only when every ticked row ran. After a failure, runHandler has already
    // shown the message and the ticks stay for another try.
    if (ran)
        close();
}

} // namespace pelmar
