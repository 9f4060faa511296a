/*
 * Lists miscellaneous revenue codes from a search stored procedure and lets the user edit or add
 * one. The grid and the loader share one RecordSetModel. Typing in the search box or pressing Find
 * reloads it with the current filter. Picking a grid row copies that row into the Code and
 * Description boxes. Save sends both boxes to the update procedure, then clears them and reloads.
 * The database handlers run through runHandler, and the Down arrow in the search box moves focus
 * into the grid through the event filter.
 */
#include "dialogs/monthly/FrmMiscellaneous.h"

#include "dialogs/ReportDialog.h"
#include "lookup/KeyRules.h"
#include "lookup/RecordSetModel.h"
#include "platform/Hourglass.h"
#include "platform/Twips.h"
#include "platform/sql/SqlText.h"
#include "platform/sql/StatementLayer.h"

#include <QApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace pelmar {
namespace {

// Builds a caption label with white text on a navy fill, used for the title band and the Search
// caption.
QLabel* bandLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Without auto-fill a QLabel does not paint its Window role, so the navy background would not
    // show.
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 128));
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    return label;
}

} // namespace

FrmMiscellaneous::FrmMiscellaneous(QWidget* parent)
    : ReportDialog(parent)
    , filter_(new QLineEdit(this))
    , find_(new QPushButton(this))
    , grid_(new QTableView(this))
    , revenueCode_(new QLineEdit(this))
    , description_(new QLineEdit(this))
    , buttons_{new QPushButton(QStringLiteral("&Save"), this),
               new QPushButton(QStringLiteral("&Close"), this),
               new QPushButton(QStringLiteral("&Add/New"), this)}
    , model_(new RecordSetModel(this)) {
    setObjectName(QStringLiteral("frmMiscellaneous"));
    setWindowTitle(QStringLiteral("Miscellaneous Reports"));
    applyDialogLook(this);

    auto* lblTitle = bandLabel(QStringLiteral("Miscellaneous Reports   "), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont titleFont = this->font();
    titleFont.setPointSizeF(16);
    titleFont.setBold(true);
    lblTitle->setFont(titleFont);
    auto* searchLabel = bandLabel(QStringLiteral("  Search"), this);
    searchLabel->setBuddy(filter_);

    filter_->setObjectName(QStringLiteral("txtSearch"));
    filter_->setAccessibleName(QStringLiteral("Search"));
    // Lets eventFilter below see the search box's key presses, so that Down can jump to the grid.
    filter_->installEventFilter(this);
    // Every edit of the search text runs the search query again, so each typed character costs one
    // round trip.
    connect(filter_, &QLineEdit::textChanged, this,
            [this] { runHandler([this] { LoadRevenueList(); }); });

    find_->setObjectName(QStringLiteral("cmdFind"));
    find_->setAccessibleName(QStringLiteral("Find"));
    find_->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    find_->setAutoDefault(false);
    connect(find_, &QPushButton::clicked, this, &FrmMiscellaneous::cmdFind_Click);

    grid_->setObjectName(QStringLiteral("grdRevenues"));
    grid_->setAccessibleName(QStringLiteral("Miscellaneous revenue codes"));
    grid_->setModel(model_);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setTabKeyNavigation(false);
    // Sizes on this form are given in twips and converted for this widget.
    grid_->verticalHeader()->setFixedWidth(twipsToPixels(200, this));
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is the font's line height plus 4 pixels, and the user cannot resize it.
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 4);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setMinimumSize(twipsToPixels(7600, this), twipsToPixels(3600, this));
    // Connected only after setModel, because setting a model gives the view a new selection model;
    // an earlier connection would never fire.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &FrmMiscellaneous::currentCellChanged);

    revenueCode_->setObjectName(QStringLiteral("txtRevenue"));
    description_->setObjectName(QStringLiteral("txtDescription"));
    applyKeyRules(revenueCode_, {.enterMovesOn = true});
    applyKeyRules(description_, {.enterMovesOn = true});

    const char* names[] = {"cmdOptions0", "cmdOptions1", "cmdOptions2"};
    const char* accessible[] = {"Save", "Close", "Add/New"};
    // i is captured by value, so each button passes its own index: 0 Save, 1 Close, 2 Add/New.
    for (int i = 0; i < 3; ++i) {
        buttons_[i]->setObjectName(QString::fromLatin1(names[i]));
        buttons_[i]->setAccessibleName(QString::fromLatin1(accessible[i]));
        buttons_[i]->setAutoDefault(false);
        connect(buttons_[i], &QPushButton::clicked, this, [this, i] { cmdOptions_Click(i); });
    }

    auto* band = new QGridLayout;
    band->setSpacing(0);
    band->addWidget(lblTitle, 0, 0, 1, 3);
    band->addWidget(searchLabel, 1, 0);
    band->addWidget(filter_, 1, 1);
    band->addWidget(find_, 1, 2);

    auto* entry = new QFormLayout;
    auto* codeLabel = new QLabel(QStringLiteral("Code"), this);
    codeLabel->setBuddy(revenueCode_);
    auto* descriptionLabel = new QLabel(QStringLiteral("Description"), this);
    descriptionLabel->setBuddy(description_);
    revenueCode_->setAccessibleName(QStringLiteral("Code"));
    description_->setAccessibleName(QStringLiteral("Description"));
    entry->addRow(codeLabel, revenueCode_);
    entry->addRow(descriptionLabel, description_);

    // On screen the buttons run Add/New, Save, Close, which differs from their index order; the
    // tab order below follows the screen order.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(buttons_[2]);
    buttons->addWidget(buttons_[0]);
    buttons->addWidget(buttons_[1]);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(band);
    layout->addWidget(grid_);
    layout->addLayout(entry);
    layout->addLayout(buttons);
    // The dialog takes the layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(filter_, grid_);
    setTabOrder(grid_, revenueCode_);
    setTabOrder(revenueCode_, description_);
    setTabOrder(description_, buttons_[2]);
    setTabOrder(buttons_[2], buttons_[0]);
    setTabOrder(buttons_[0], buttons_[1]);
}

// The filter text goes in as the second, quoted argument, after the fixed first argument '0'.
QString FrmMiscellaneous::listStatement(const QString& filter) {
    return QStringLiteral("Reports..sp_Rep_SearchMiscellaneousRevenue '0', ") + quoted(filter);
}

// The code and the description are passed quoted and comma-separated, and the statement ends with
// a space.
QString FrmMiscellaneous::saveStatement(const QString& code, const QString& description) {
    return QStringLiteral("Reports..sp_Rep_UpdateMiscellaneous ") + quoted(code) +
           QStringLiteral(", ") + quoted(description) + QStringLiteral(" ");
}

void FrmMiscellaneous::loadForm() {
    LoadRevenueList();
}

// If the query throws, the grid is emptied and the exception is passed on to the caller.
void FrmMiscellaneous::LoadRevenueList() {
    RecordSet rows;
    try {
        rows = ExecuteSqlForRows(listStatement(filter_->text()));
    } catch (...) {
        // A list that no longer matches the filter would mislead.
        model_->setRecordSet({});
        throw;
    }
    model_->setRecordSet(std::move(rows));
    // An empty record set has no columns, so column 0 is widened to 5400 twips only when the
    // result has at least one.
    if (model_->columnCount() > 0)
        grid_->setColumnWidth(0, twipsToPixels(5400, this));
}

void FrmMiscellaneous::ClearEntry() {
    revenueCode_->clear();
    description_->clear();
}

void FrmMiscellaneous::cmdFind_Click() {
    runHandler([this] { LoadRevenueList(); });
}

// Column 1 holds the code and column 0 the description, the reverse of the entry boxes' order. An
// invalid current index, as after a reload, leaves the boxes unchanged.
void FrmMiscellaneous::currentCellChanged() {
    const QModelIndex current = grid_->currentIndex();
    if (!current.isValid())
        return;
    revenueCode_->setText(model_->text(current.row(), 1));
    description_->setText(model_->text(current.row(), 0));
}

// The inner block keeps the hourglass only while the update statement runs. If the statement
// throws, the clear and the reload below are skipped.
void FrmMiscellaneous::save() {
    {
        Hourglass hourglass;
        ExecuteSql(saveStatement(revenueCode_->text(), description_->text()));
    }
    // Stored: the entry is done with.  A refused save keeps it for mending.
    ClearEntry();
    // The reload uses the current search text, so the saved row appears only if it matches that
    // filter.
    LoadRevenueList();
}

// Only Save goes through runHandler. Add/New stores nothing: it only empties the boxes and puts
// focus on Code. Any other index is ignored.
void FrmMiscellaneous::cmdOptions_Click(int index) {
    switch (index) {
    case 0:
        runHandler([this] { save(); });
        break;
    case 1:
        close();
        break;
    case 2:
        ClearEntry();
        revenueCode_->setFocus(Qt::OtherFocusReason);
        break;
    default:
        break;
    }
}

// Down in the search box is consumed (true), so the line edit never gets it. Every other event
// goes on to the base class.
bool FrmMiscellaneous::eventFilter(QObject* watched, QEvent* event) {
    if (watched == filter_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down) {
        grid_->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return ReportDialog::eventFilter(watched, event);
}

} // namespace pelmar
