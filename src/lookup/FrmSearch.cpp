/*
 * A modal lookup dialog. A caller sets a caption, criteria and a query. exec then runs loadForm,
 * which clears the old result, fills the labels and search box, searches and makes the first row
 * current. A keystroke in the search box sets typedByUser_, and the text change it causes runs the
 * query again. Moving the current row copies that row's first field into the box without
 * searching. Select or Enter takes the current row's second field as ResultCode and its first as
 * Revenue and sets Valid; cancel clears Valid.
 */
#include "lookup/FrmSearch.h"

#include "lookup/KeyRules.h"
#include "lookup/RecordSetModel.h"
#include "platform/DialogLook.h"
#include "platform/Error.h"
#include "platform/SessionContext.h"
#include "platform/Twips.h"
#include "platform/sql/SqlText.h"
#include "platform/sql/StatementLayer.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace pelmar {
namespace {

// Column widths of the grid in twips: the row marker, the name, the code.
constexpr double kMarkerWidth = 200;
constexpr double kNameWidth = 4150;
constexpr double kCodeWidth = 2000;

bool isEnter(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// The shadow label gets an extra shift in its left and top margins; both labels share one grid
// cell, so the shadow shows offset behind the title.
QLabel* titleLabel(const QString& name, const QColor& color, int shift, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(16);
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setContentsMargins(8 + shift, 4 + shift, 8, 4);
    return label;
}

} // namespace

FrmSearch::FrmSearch(QWidget* parent)
    : QDialog(parent)
    , title_(titleLabel(QStringLiteral("lblTitle"), Qt::white, 0, this))
    , titleShadow_(titleLabel(QStringLiteral("lblSTitle"), QColor(0, 0, 64), 2, this))
    , hospital_(new QLabel(this))
    , searchText_(new QLineEdit(this))
    , select_(new QPushButton(QStringLiteral("&Select"), this))
    , cancel_(new QPushButton(QStringLiteral("&Cancel"), this))
    , grid_(new QTableView(this))
    , autoSearch_(new QCheckBox(QStringLiteral("AutoSearch"), this))
    , model_(new RecordSetModel(this)) {
    setObjectName(QStringLiteral("frmSearch"));
    applyDialogLook(this);
    setModal(true);

    auto* band = new QWidget(this);
    band->setAutoFillBackground(true);
    QPalette bandPalette = band->palette();
    bandPalette.setColor(QPalette::Window, QColor(0, 0, 128));
    band->setPalette(bandPalette);
    auto* bandLayout = new QGridLayout(band);
    bandLayout->setContentsMargins(0, 0, 0, 0);
    titleShadow_->setParent(band);
    title_->setParent(band);
    bandLayout->addWidget(titleShadow_, 0, 0);
    bandLayout->addWidget(title_, 0, 0);
    // Raised so the white title draws over its dark shadow.
    title_->raise();

    hospital_->setObjectName(QStringLiteral("lblHospital"));

    searchText_->setObjectName(QStringLiteral("txtSearchStr"));
    searchText_->setAccessibleName(QStringLiteral("Search"));
    QFont searchFont = dialogFont();
    searchFont.setBold(true);
    searchText_->setFont(searchFont);
    QPalette searchPalette = searchText_->palette();
    searchPalette.setColor(QPalette::Text, Qt::blue);
    searchText_->setPalette(searchPalette);
    // The filter handles focus selection, Down, Enter and marks real typing.
    searchText_->installEventFilter(this);
    connect(searchText_, &QLineEdit::textChanged, this, &FrmSearch::searchTextChanged);

    select_->setObjectName(QStringLiteral("cmdSelect"));
    select_->setAccessibleName(QStringLiteral("Select"));
    // Neither button turns default, so Enter reaches the event filters instead of clicking a
    // button.
    select_->setAutoDefault(false);
    // RunSearchQuery enables it only while the grid has rows.
    select_->setEnabled(false);
    cancel_->setObjectName(QStringLiteral("cmdCancel"));
    cancel_->setAccessibleName(QStringLiteral("Cancel"));
    cancel_->setAutoDefault(false);
    connect(select_, &QPushButton::clicked, this, &FrmSearch::cmdSelect_Click);
    connect(cancel_, &QPushButton::clicked, this, &FrmSearch::reject);

    grid_->setObjectName(QStringLiteral("grdDispWindow"));
    grid_->setAccessibleName(QStringLiteral("Records List"));
    grid_->setModel(model_);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setTabKeyNavigation(false);
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows take a fixed height of the font's line height plus 4 pixels.
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 4);
    grid_->horizontalHeader()->setHighlightSections(false);
    QFont headingFont = dialogFont();
    headingFont.setBold(true);
    grid_->horizontalHeader()->setFont(headingFont);
    grid_->installEventFilter(this);
    connect(grid_, &QTableView::doubleClicked, this, [this] {
        // A double click on an empty grid does nothing.
        if (select_->isEnabled())
            cmdSelect_Click();
    });
    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &FrmSearch::currentCellChanged);

    autoSearch_->setObjectName(QStringLiteral("chkAutoSearch"));
    autoSearch_->setChecked(true);

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(searchText_, 1);
    searchRow->addWidget(autoSearch_);

    auto* frame = new QGroupBox(QStringLiteral("Records List"), this);
    frame->setObjectName(QStringLiteral("fraDispWinFrame"));
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(grid_);

    auto* help = new QLabel(
        QStringLiteral("Help Tip: type to search, Down to browse the list, Enter to select."),
        this);
    help->setWordWrap(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help, 1);
    buttons->addWidget(select_);
    buttons->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(band);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 0, 8, 0);
    body->addWidget(hospital_);
    body->addLayout(searchRow);
    body->addWidget(frame);
    body->addLayout(buttons);
    layout->addLayout(body);

    // Minimum grid width is 200 + 4150 + 2000 + 400 = 6750 twips; the height is 3600 twips.
    const int gridWidth = twipsToPixels(kMarkerWidth + kNameWidth + kCodeWidth + 400, this);
    grid_->setMinimumSize(gridWidth, twipsToPixels(3600, this));
    // The dialog takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setTabOrder(searchText_, grid_);
    setTabOrder(grid_, select_);
    setTabOrder(select_, cancel_);
}

FrmSearch::~FrmSearch() = default;

// The QPointer turns null if the dialog is deleted, so the next call builds a new one; the
// parentless dialog is deleted when the application quits.
FrmSearch& FrmSearch::shared() {
    static QPointer<FrmSearch> instance;
    if (!instance) {
        instance = new FrmSearch;
        connect(qApp, &QCoreApplication::aboutToQuit, instance, &QObject::deleteLater);
    }
    return *instance;
}

QString FrmSearch::searchStatement(const QString& query, const QString& criteria) {
    const QString literal = quoted(criteria);
    // mid(1, size - 2) drops the first and last character of the quoted literal and keeps its
    // inside. Each "##" takes that text, so the quotes around "##" come from the query.
    return QString(query).replace(QStringLiteral("##"), literal.mid(1, literal.size() - 2));
}

int FrmSearch::exec() {
    loadForm();
    return QDialog::exec();
}

void FrmSearch::loadForm() {
    // Cleared first, so a result from an earlier showing is not read as this one's.
    valid_ = false;
    // Keeps the programmatic setText below and the row change from makeCurrent from starting a
    // search.
    typedByUser_ = false;
    hospital_->setText(session().CompanyName);
    setWindowTitle(searchCaption_);
    title_->setText(searchCaption_);
    titleShadow_->setText(searchCaption_);
    // The box shows the caller's text; setting it is not typing.
    searchText_->setText(criteria_);
    RunSearchQuery();
    // Making row 0 current also copies its name into the search box through currentCellChanged.
    if (model_->rowCount() > 0)
        makeCurrent(0);
    setColumnWidths();
}

void FrmSearch::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Focus here fires the FocusIn filter, which selects the box's text for overtyping.
    searchText_->setFocus(Qt::ActiveWindowFocusReason);
}

void FrmSearch::RunSearchQuery() {
    RecordSet found;
    QString failure;
    try {
        // On failure, found stays an empty record set, so the grid is cleared below.
        found = ExecuteSqlForRows(searchStatement(query_, criteria_));
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    model_->setRecordSet(found);
    setColumnWidths();
    select_->setEnabled(model_->rowCount() > 0);
    if (!failure.isEmpty()) {
        // Override cursors can be stacked; all are removed so the message box is not shown under a
        // busy cursor.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        showMessageBox(this, QMessageBox::Critical, QStringLiteral("Pelmar - Reports"),
                       QStringLiteral("The search failed: %1").arg(failure));
    }
}

void FrmSearch::setColumnWidths() {
    grid_->verticalHeader()->setFixedWidth(twipsToPixels(kMarkerWidth, this));
    // The query may return fewer than two columns, so each width is set only if its column exists.
    if (model_->columnCount() > 0)
        grid_->setColumnWidth(0, twipsToPixels(kNameWidth, this));
    if (model_->columnCount() > 1)
        grid_->setColumnWidth(1, twipsToPixels(kCodeWidth, this));
}

void FrmSearch::searchTextChanged(const QString& text) {
    // Only text changes that follow a keystroke search; setText from loading or row changes
    // returns here.
    if (!typedByUser_)
        return;
    criteria_ = text;
    RunSearchQuery();
    // Cleared so the next programmatic text change is not taken for typing.
    typedByUser_ = false;
}

void FrmSearch::currentCellChanged() {
    // Cleared before setText, so copying the row's name does not start a search.
    typedByUser_ = false;
    const QModelIndex current = grid_->currentIndex();
    if (current.isValid())
        searchText_->setText(model_->text(current.row(), 0));
}

int FrmSearch::topVisibleRow() const {
    // rowAt gives -1 when no row lies at the top edge, e.g. an empty grid; that becomes row 0.
    const int top = grid_->rowAt(0);
    return top >= 0 ? top : 0;
}

void FrmSearch::makeCurrent(int row) {
    grid_->setCurrentIndex(model_->index(row, 0));
}

void FrmSearch::cmdSelect_Click() {
    // With no current row, row 0 is taken; Select is enabled only while rows exist.
    const int row = grid_->currentIndex().isValid() ? grid_->currentIndex().row() : 0;
    // The second field is the code and the first the name, matching the header's ResultCode and
    // Revenue.
    resultCode_ = model_->text(row, 1);
    revenue_ = model_->text(row, 0);
    valid_ = true;
    accept();
}

void FrmSearch::reject() {
    valid_ = false;
    QDialog::reject();
}

bool FrmSearch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == searchText_) {
        if (event->type() == QEvent::FocusIn) {
            // Selecting now covers focus from the keyboard; the queued call below covers a click.
            searchText_->selectAll();
            // A click would place the cursor after this; select once it has.
            QTimer::singleShot(0, searchText_, &QLineEdit::selectAll);
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Down moves to the first visible row, hands focus to the grid and consumes the key.
            if (key->key() == Qt::Key_Down) {
                if (model_->rowCount() > 0)
                    makeCurrent(topVisibleRow());
                grid_->setFocus(Qt::OtherFocusReason);
                return true;
            }
            // Enter takes the top visible row, not the current one; with no rows the key is
            // swallowed.
            if (isEnter(key)) {
                if (model_->rowCount() > 0) {
                    makeCurrent(topVisibleRow());
                    cmdSelect_Click();
                }
                return true;
            }
            // Any other key counts as typing; deliverUpperCase's return value decides whether the
            // box still receives the event.
            typedByUser_ = true;
            return deliverUpperCase(searchText_, key);
        }
    } else if (watched == grid_ && event->type() == QEvent::KeyPress) {
        // In the grid, Enter chooses the current row; the key is consumed either way.
        if (isEnter(static_cast<QKeyEvent*>(event))) {
            if (select_->isEnabled())
                cmdSelect_Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool searchInto(const QString& caption, const QString& query, QLineEdit* codeBox,
                QLineEdit* nameBox) {
    FrmSearch& search = FrmSearch::shared();
    search.setSearchCaption(caption);
    // The code box's text becomes the first search text.
    search.setCriteria(codeBox->text());
    search.setQuery(query);
    search.exec();
    // Valid is false after a cancel, so the boxes are left as they were.
    if (!search.Valid())
        return false;
    codeBox->setText(search.ResultCode());
    nameBox->setText(search.Revenue());
    return true;
}

} // namespace pelmar
