/*
 * A dialog that recomputes an aging on the database and shows its report, for one class (detailed
 * or summary), one company account, or the aging summary over all accounts, optionally limited to
 * one period. The constructor builds and wires the controls, and loadForm resets them to class,
 * detailed, today to today. The option handlers enable or clear the code and period boxes, and
 * lookUp fills a code box and its name box through the search dialog. View Report flushes pending
 * lookups; produce checks the controls and hands a Choice to the static run, which picks a row of
 * kRows by category and by whether a period was given.
 */
#include "dialogs/billing/FrmAgingClass.h"

#include "dialogs/ReportDialog.h"
#include "dialogs/billing/BillingForms.h"
#include "lookup/FrmSearch.h"
#include "lookup/KeyRules.h"
#include "lookup/LeaveLookup.h"
#include "platform/DateText.h"
#include "platform/SessionContext.h"
#include "platform/sql/SqlText.h"
#include "platform/sql/StatementLayer.h"
#include "reporting/ReportRoutines.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

namespace pelmar {
namespace {

using Category = FrmAgingClass::Category;

// One recompute and template per category and period choice.  Some
// procedure names are followed by a blank before the first literal, some
// are not; the statements keep the texts the database log has always shown.
struct AgingClassRow {
    // Matched together with byPeriod by rowFor; byPeriod rows are the ones used when the Choice
    // carries a period.
    Category category;
    bool byPeriod;
    const char* procedure;
    // Whether a blank separates the procedure name from the quoted start date.
    bool blank;
    // Whether the code (class or company account) is passed as the third argument.
    bool withCode;
    // Appended to the session's reports folder to give the report template path.
    const char* templateName;
};

// Holds eight rows, one for each of the four categories with and without a period, so every pair
// rowFor can be asked for is present. Class detailed and class summary share a procedure; they
// differ only in the blank and in the template.
const AgingClassRow kRows[] = {
    {Category::AccountNumber, false, "Billing..sp_BILLING_RepAgingRecomputeAccountNum", true, true,
     "\\AgingComputationAccountNum.rpt"},
    {Category::ClassDetailed, false, "Billing..sp_BILLING_RepAgingRecomputeClass", true, true,
     "\\AgingComputationClassDetailed.rpt"},
    {Category::ClassSummary, false, "Billing..sp_BILLING_RepAgingRecomputeClass", false, true,
     "\\AgingComputationClassSummary.rpt"},
    {Category::AgingSummary, false, "Billing..sp_BILLING_RepAgingRecompute", false, false,
     "\\AgingComputationDateRange.rpt"},
    {Category::AccountNumber, true, "Billing..sp_BILLING_RepAgingRecomputeAccountNumPeriod", true,
     true, "\\AgingComputationAccountNum.rpt"},
    {Category::ClassDetailed, true, "Billing..sp_BILLING_RepAgingRecomputeClassPeriod", true, true,
     "\\AgingComputationClassDetailed.rpt"},
    {Category::ClassSummary, true, "Billing..sp_BILLING_RepAgingRecomputeClassPeriod", false, true,
     "\\AgingComputationClassSummary.rpt"},
    {Category::AgingSummary, true, "Billing..sp_BILLING_RepAgingRecomputePeriod", false, false,
     "\\AgingComputationDateRange.rpt"},
};

// Linear search over the eight rows; the first match wins.
const AgingClassRow& rowFor(Category category, bool byPeriod) {
    for (const AgingClassRow& row : kRows) {
        if (row.category == category && row.byPeriod == byPeriod)
            return row;
    }
    // Not reached for any Category value, since each category and period pair has a row.
    return kRows[0];
}

QPushButton* pictureButton(const QString& name, const QString& accessible, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setAccessibleName(accessible);
    // The icon comes from the parent's style, so it follows the application's look.
    button->setIcon(parent->style()->standardIcon(QStyle::SP_FileDialogContentsView));
    // A picture button: clicking it leaves the focus where it is.
    button->setFocusPolicy(Qt::NoFocus);
    // Keeps the button from becoming the dialog's default button.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// Members are initialised in declaration order, which puts each group box before the radio buttons
// it parents and puts lookups_ last, after every widget its callback reads.
FrmAgingClass::FrmAgingClass(QWidget* parent)
    : ReportDialog(parent)
    , categoryFrame_(new QGroupBox(QStringLiteral("Category"), this))
    , byClass_(new QRadioButton(QStringLiteral("Class"), categoryFrame_))
    , byAccount_(new QRadioButton(QStringLiteral("Acount Number"), categoryFrame_))
    , grandSummary_(
          new QRadioButton(QStringLiteral("Aging Summary (w/ Date Range)"), categoryFrame_))
    , detailFrame_(new QGroupBox(categoryFrame_))
    , detailed_(new QRadioButton(QStringLiteral("Detailed"), detailFrame_))
    , summary_(new QRadioButton(QStringLiteral("Summary"), detailFrame_))
    , detailGroup_(new QButtonGroup(this))
    , start_(makeDatePicker(QStringLiteral("dtStartDate"), QStringLiteral("Start Date"), this))
    , end_(makeDatePicker(QStringLiteral("dtEndDate"), QStringLiteral("End Date"), this))
    , byPeriod_(new QRadioButton(QStringLiteral("BY PERIOD"), this))
    , codeLabel_(new QLabel(QStringLiteral("Company"), this))
    , code_(new QLineEdit(this))
    , codeName_(new QLineEdit(this))
    , periodName_(new QLineEdit(this))
    , period_(new QLineEdit(this))
    , findCode_(pictureButton(QStringLiteral("cmdFind"), QStringLiteral("Find code"), this))
    , findPeriod_(pictureButton(QStringLiteral("cmdPeriod"), QStringLiteral("Find period"), this))
    , view_(new QPushButton(QStringLiteral("View Report"), this))
    , lookups_(new LeaveLookup(this, [this](QLineEdit* box) { lookUp(box); })) {
    setObjectName(QStringLiteral("frmAgingClass"));
    setWindowTitle(QStringLiteral("Aging - Classification"));
    applyDialogLook(this);

    // Makes the three category options exclusive of one another.
    auto* categories = new QButtonGroup(this);
    for (QRadioButton* option : {byClass_, byAccount_, grandSummary_})
        categories->addButton(option);
    // detailGroup_ is kept as a member so unselectDetail can lift its exclusivity.
    detailGroup_->addButton(detailed_);
    detailGroup_->addButton(summary_);
    // Alone in its group: once chosen it stays chosen.
    auto* periodGroup = new QButtonGroup(this);
    periodGroup->addButton(byPeriod_);

    byClass_->setObjectName(QStringLiteral("optClass"));
    byAccount_->setObjectName(QStringLiteral("optAccountNum"));
    grandSummary_->setObjectName(QStringLiteral("optGrandSummary"));
    detailed_->setObjectName(QStringLiteral("optDetailed"));
    summary_->setObjectName(QStringLiteral("optSummary"));
    byPeriod_->setObjectName(QStringLiteral("optPeriod"));
    categoryFrame_->setObjectName(QStringLiteral("fdetailed"));
    detailFrame_->setObjectName(QStringLiteral("detailFrame"));
    codeLabel_->setObjectName(QStringLiteral("lblCompany"));
    codeLabel_->setBuddy(code_);
    view_->setObjectName(QStringLiteral("cmdview"));
    view_->setAccessibleName(QStringLiteral("View Report"));
    view_->setAutoDefault(false);

    // The four boxes, in textBoxes() order, are named txtDept0 to txtDept3 and each is handed to
    // lookups_, whose callback runs lookUp for that box.
    const char* accessible[] = {"Code", "Name", "Period name", "Period"};
    for (int i = 0; i < 4; ++i) {
        textBoxes()[i]->setObjectName(QStringLiteral("txtDept%1").arg(i));
        textBoxes()[i]->setAccessibleName(QString::fromLatin1(accessible[i]));
        lookups_->watch(textBoxes()[i]);
    }
    // The name boxes are filled only by the searches.
    codeName_->setReadOnly(true);
    periodName_->setReadOnly(true);

    connect(byClass_, &QRadioButton::clicked, this, [this] { optClass_Click(); });
    connect(byAccount_, &QRadioButton::clicked, this, [this] { optAccountNum_Click(); });
    connect(grandSummary_, &QRadioButton::clicked, this, [this] { optGrandSummary_Click(); });
    connect(byPeriod_, &QRadioButton::clicked, this, [this] { optPeriod_Click(); });
    // Choosing detailed or summary first flushes any lookup still pending from the boxes.
    connect(detailed_, &QRadioButton::clicked, lookups_, &LeaveLookup::flush);
    connect(summary_, &QRadioButton::clicked, lookups_, &LeaveLookup::flush);
    connect(findCode_, &QPushButton::clicked, this, [this] { cmdFind_Click(); });
    connect(findPeriod_, &QPushButton::clicked, this, [this] { cmdPeriod_Click(); });
    connect(view_, &QPushButton::clicked, this, [this] { cmdview_Click(); });

    auto* detailLayout = new QHBoxLayout(detailFrame_);
    detailLayout->addWidget(detailed_);
    detailLayout->addWidget(summary_);
    auto* categoryLayout = new QGridLayout(categoryFrame_);
    categoryLayout->addWidget(byClass_, 0, 0);
    categoryLayout->addWidget(detailFrame_, 0, 1, 2, 1);
    categoryLayout->addWidget(byAccount_, 1, 0);
    categoryLayout->addWidget(grandSummary_, 2, 0);

    auto* startLabel = new QLabel(QStringLiteral("Start Date"), this);
    startLabel->setBuddy(start_);
    auto* endLabel = new QLabel(QStringLiteral("End Date"), this);
    endLabel->setBuddy(end_);
    auto* periodLabel = new QLabel(QStringLiteral("Period"), this);
    periodLabel->setBuddy(period_);

    auto* fields = new QGridLayout;
    fields->addWidget(startLabel, 0, 0);
    fields->addWidget(start_, 0, 1);
    fields->addWidget(endLabel, 0, 2);
    fields->addWidget(end_, 0, 3);
    fields->addWidget(byPeriod_, 1, 0, 1, 4);
    fields->addWidget(periodLabel, 2, 0);
    auto* periodRow = new QHBoxLayout;
    periodRow->addWidget(period_);
    periodRow->addWidget(findPeriod_);
    periodRow->addWidget(periodName_, 1);
    fields->addLayout(periodRow, 2, 1, 1, 3);
    fields->addWidget(codeLabel_, 3, 0);
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(code_);
    codeRow->addWidget(findCode_);
    codeRow->addWidget(codeName_, 1);
    fields->addLayout(codeRow, 3, 1, 1, 3);
    code_->setMaximumWidth(110);
    period_->setMaximumWidth(110);
    codeName_->setMinimumWidth(240);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(view_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(categoryFrame_);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    // The window's size follows its layout and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(byClass_, byAccount_);
    setTabOrder(byAccount_, grandSummary_);
    setTabOrder(grandSummary_, detailed_);
    setTabOrder(detailed_, summary_);
    setTabOrder(summary_, start_);
    setTabOrder(start_, end_);
    setTabOrder(end_, byPeriod_);
    setTabOrder(byPeriod_, period_);
    setTabOrder(period_, periodName_);
    setTabOrder(periodName_, code_);
    setTabOrder(code_, codeName_);
    setTabOrder(codeName_, view_);
}

// Resets to the class category; optClass_Click enables and empties the code boxes before detailed
// is checked.
void FrmAgingClass::loadForm() {
    byClass_->setChecked(true);
    optClass_Click();
    const QDate today = QDate::currentDate();
    start_->setDate(today);
    end_->setDate(today);
    code_->clear();
    codeName_->clear();
    detailed_->setChecked(true);
    // Indices 2 and 3 are periodName_ and period_; they and their find button stay disabled until
    // BY PERIOD is chosen.
    for (int i = 2; i < 4; ++i)
        textBoxes()[i]->setEnabled(false);
    findPeriod_->setEnabled(false);
}

// Boxes 0 and 1 are code_ and codeName_; they are emptied whether enabled or disabled, so a code
// picked under one category never carries over to another.
void FrmAgingClass::setCodeBoxes(bool enabled) {
    for (int i = 0; i < 2; ++i) {
        textBoxes()[i]->setEnabled(enabled);
        textBoxes()[i]->clear();
    }
    findCode_->setEnabled(enabled);
}

// An exclusive group will not let its checked button be unchecked, so exclusivity is lifted, both
// buttons are cleared, and it is restored. Until one of them is chosen again, produce does nothing
// for the class category.
void FrmAgingClass::unselectDetail() {
    detailGroup_->setExclusive(false);
    detailed_->setChecked(false);
    summary_->setChecked(false);
    detailGroup_->setExclusive(true);
}

void FrmAgingClass::optClass_Click() {
    // The code boxes are emptied: a lookup for what they held is moot.
    lookups_->cancel();
    detailFrame_->setEnabled(true);
    codeLabel_->setText(QStringLiteral("CLASS"));
    setCodeBoxes(true);
}

// An account has no detailed or summary choice: the frame is disabled and both of its options are
// cleared.
void FrmAgingClass::optAccountNum_Click() {
    lookups_->cancel();
    detailFrame_->setEnabled(false);
    codeLabel_->setText(QStringLiteral("COMPANY"));
    setCodeBoxes(true);
    unselectDetail();
}

// The aging summary takes no code: the boxes are disabled and emptied, and the label keeps its
// last text.
void FrmAgingClass::optGrandSummary_Click() {
    lookups_->cancel();
    detailFrame_->setEnabled(false);
    setCodeBoxes(false);
    unselectDetail();
}

// Only loadForm disables the period boxes again, since BY PERIOD cannot be unchosen.
void FrmAgingClass::optPeriod_Click() {
    lookups_->flush();
    periodName_->setEnabled(true);
    period_->setEnabled(true);
    findPeriod_->setEnabled(true);
}

// The period box always searches periods; any other box searches companies or classes by the
// chosen category, and nothing under the aging summary. Each search fills a code box and its
// read-only name box.
void FrmAgingClass::lookUp(QLineEdit* box) {
    runHandler([this, box] {
        if (box == period_) {
            searchInto(QStringLiteral("Periods"),
                       QStringLiteral("Reports..sp_Rep_SearchPeriod '##'"), period_, periodName_);
        } else if (byAccount_->isChecked()) {
            searchInto(QStringLiteral("Company"),
                       QStringLiteral("Reports..sp_Rep_SearchCompany '##'"), code_, codeName_);
        } else if (byClass_->isChecked()) {
            searchInto(QStringLiteral("Class"), QStringLiteral("Reports..sp_Rep_SearchClass '##'"),
                       code_, codeName_);
        }
    });
}

// Flushes pending lookups, moves the focus through the code box, then cancels what that move left
// pending so the search below runs exactly once.
void FrmAgingClass::cmdFind_Click() {
    lookups_->flush();
    code_->setFocus(Qt::OtherFocusReason);
    moveFocusOn(code_);
    lookups_->cancel();
    lookUp(code_);
}

void FrmAgingClass::cmdPeriod_Click() {
    lookups_->flush();
    period_->setFocus(Qt::OtherFocusReason);
    moveFocusOn(period_);
    lookups_->cancel();
    lookUp(period_);
}

// Spaces and tabs are removed before matching, so "1 2" reads as 12. A leading number with
// optional sign, decimals and exponent is taken, and the rest is ignored: "12abc" gives 12. No
// leading number gives 0, so an empty box gives period 0.
std::optional<qint16> FrmAgingClass::periodNumber(const QString& text) {
    QString compact = text;
    compact.remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
    static const QRegularExpression leadingNumber(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    const QRegularExpressionMatch match = leadingNumber.match(compact);
    if (!match.hasMatch())
        return qint16(0);
    // Under the default rounding mode halves go to even: "2.5" gives 2 and "3.5" gives 4.
    const double rounded = std::nearbyint(match.captured(0).toDouble());
    // Written negated so that a value outside the qint16 range, such as "40000", or one that is
    // not a number, yields nothing.
    if (!(rounded >= -32768.0 && rounded <= 32767.0))
        return std::nullopt;
    return qint16(rounded);
}

// The checks run in order: the date range, then the period (only when BY PERIOD is chosen), then
// the category. Only the account category requires a code.
void FrmAgingClass::produce() {
    const QDate startDate = start_->date();
    const QDate endDate = end_->date();
    if (startDate > endDate) {
        showMessage(this, QStringLiteral("Invalid Report Period..."));
        return;
    }
    const QString c = code_->text().trimmed();
    const bool byPeriod = byPeriod_->isChecked();
    const std::optional<qint16> p = periodNumber(period_->text());
    if (byPeriod && !p) {
        showMessage(this, QStringLiteral("The period %1 is not a period number: pick the period "
                                         "from the list.")
                              .arg(period_->text().trimmed()));
        period_->setFocus(Qt::OtherFocusReason);
        return;
    }

    Category category;
    if (byAccount_->isChecked()) {
        if (c.isEmpty()) {
            showMessage(this, QStringLiteral("Account Number is Empty!"));
            code_->setFocus(Qt::OtherFocusReason);
            return;
        }
        category = Category::AccountNumber;
    } else if (byClass_->isChecked()) {
        // With neither detailed nor summary checked (after unselectDetail), nothing happens and no
        // message is shown.
        if (detailed_->isChecked())
            category = Category::ClassDetailed;
        else if (summary_->isChecked())
            category = Category::ClassSummary;
        else
            return;
    } else if (grandSummary_->isChecked()) {
        category = Category::AgingSummary;
    } else {
        return;
    }
    // A typed period is dropped unless BY PERIOD is chosen; whether the period has a value is what
    // makes run pick the period procedure.
    run({startDate, endDate, category, c, byPeriod ? p : std::nullopt});
    close();
}

// The statement is the procedure, an optional blank, the quoted start and end in US form, then the
// code for rows that take it and the period number. For example, the aging summary with period 3
// gives the period procedure, the two dates and ", 3".
void FrmAgingClass::run(const Choice& choice) {
    Hourglass hourglass;
    const QString s = usDate(choice.start);
    const QString e = usDate(choice.end);
    const AgingClassRow& row = rowFor(choice.category, choice.period.has_value());
    QString statement = QString::fromLatin1(row.procedure) +
                        (row.blank ? QStringLiteral(" ") : QString()) + quoted(s) +
                        QStringLiteral(", ") + quoted(e);
    if (row.withCode)
        statement += QStringLiteral(", ") + quoted(choice.code);
    if (choice.period)
        statement += QStringLiteral(", ") + QString::number(*choice.period);
    ExecuteSql(statement);

    // The report receives the same US date texts as the procedure, along with the company address.
    const QVariantList values = {s, e, session().CompanyAddress};
    OpenReport(session().ReportsFolder + QString::fromLatin1(row.templateName),
               QStringLiteral("Billing"), values);
    // Only the aging summary adds the Classification subreport, which receives the same values.
    if (choice.category == Category::AgingSummary)
        OpenSubreport(QStringLiteral("Classification"), QStringLiteral("Billing"), values);
    ShowReport(true, QStringLiteral("Aging Analysis Report"), false, false);
}

// Pending lookups are flushed first so the boxes hold their looked-up contents before produce
// reads them.
void FrmAgingClass::cmdview_Click() {
    lookups_->flush();
    runHandler([this] { produce(); });
}

} // namespace pelmar
