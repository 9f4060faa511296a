/*
 * Runs the patients' account status report as of a date, sorted one of four ways. The radio
 * buttons index kOrders, which gives each order its report template and whether the viewer shows a
 * group tree. OK goes through runHandler to produce, which reads the controls into a Choice and
 * calls the static run. run opens the report, closes the window through the opened callback and
 * then shows the report, and it can also be called with no window at all.
 */
#include "dialogs/billing/FrmAccountStatusReport.h"

#include "dialogs/billing/BillingForms.h"
#include "lookup/KeyRules.h"
#include "platform/DateText.h"
#include "platform/SessionContext.h"
#include "reporting/ReportRoutines.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace pelmar {
namespace {

struct SortOrder {
    const char* option;
    const char* templateName;
    bool groupTree;
};

// The rows follow the radio buttons and Choice::order: 0 balance, 1 name, 2 account limit, 3
// station. Only the station order shows the group tree.
const SortOrder kOrders[] = {
    {"Sorted by Balance", "\\PatientsAccountStatusReportByBalance.rpt", false},
    {"Sorted by Name", "\\PatientsAccountStatusReportByName.rpt", false},
    {"Sorted by Account Limit", "\\PatientsAccountStatusReportByAccountLimit.rpt", false},
    {"Sorted by Station", "\\PatientsAccountStatusReportByStation.rpt", true},
};

} // namespace

FrmAccountStatusReport::FrmAccountStatusReport(QWidget* parent)
    : ReportDialog(parent)
    , picker_(makeDatePicker(QStringLiteral("dtpReportDate"), QStringLiteral("Report Date"), this))
    , buttons_{new QPushButton(QStringLiteral("&OK    "), this),
               new QPushButton(QStringLiteral("&Cancel"), this)} {
    setObjectName(QStringLiteral("frmAccountStatusReport"));
    // No caption and no close box: OK, Cancel and Esc are the ways out.
    applyDialogLook(this, {.closeBox = false});

    auto* dateLabel = new QLabel(QStringLiteral("Report Date"), this);
    dateLabel->setBuddy(picker_);
    applyKeyRules(picker_, {.enterMovesOn = true});

    auto* frame = new QGroupBox(this);
    auto* frameLayout = new QVBoxLayout(frame);
    for (int i = 0; i < 4; ++i) {
        options_[i] = new QRadioButton(QString::fromLatin1(kOrders[i].option), frame);
        options_[i]->setObjectName(QStringLiteral("optOptions%1").arg(i));
        applyKeyRules(options_[i], {.enterMovesOn = true});
        frameLayout->addWidget(options_[i]);
    }
    // Balance starts checked, matching Choice's default order of 0.
    options_[0]->setChecked(true);

    const char* accessible[] = {"OK", "Cancel"};
    for (int i = 0; i < 2; ++i) {
        buttons_[i]->setObjectName(QStringLiteral("cmdOptions%1").arg(i));
        buttons_[i]->setAccessibleName(QString::fromLatin1(accessible[i]));
        buttons_[i]->setFlat(true);
        // With auto-default off and no default button, Enter presses neither OK nor Cancel.
        buttons_[i]->setAutoDefault(false);
        connect(buttons_[i], &QPushButton::clicked, this, [this, i] { cmdOptions_Click(i); });
    }
    buttons_[0]->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    buttons_[1]->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));

    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(dateLabel);
    dateRow->addWidget(picker_);
    dateRow->addStretch();

    auto* hintIcon = new QLabel(this);
    hintIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    auto* hint = new QLabel(
        QStringLiteral("Click one from the options above  or <ESC>/Cancel to exit"), this);
    auto* hintRow = new QHBoxLayout;
    hintRow->addWidget(hintIcon);
    hintRow->addWidget(hint, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(buttons_[0]);
    buttons->addWidget(buttons_[1]);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(makeTitleBand(QStringLiteral("Patient's Account Status Report"), this));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 4, 10, 0);
    body->addLayout(dateRow);
    body->addWidget(frame);
    body->addLayout(buttons);
    body->addLayout(hintRow);
    layout->addLayout(body);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void FrmAccountStatusReport::loadForm() {
    const QDate today = session().ServerDate.date();
    picker_->setMaximumDate(today);
    picker_->setDate(today);
}

void FrmAccountStatusReport::run(const Choice& choice, const std::function<void()>& opened) {
    // choice.order must be 0 to 3 because it indexes kOrders unchecked.
    const SortOrder& order = kOrders[choice.order];
    Hourglass hourglass;
    // The template path joins the reports folder with a template name that starts with a
    // backslash. The report gets two values: the company address and the date in US form.
    OpenReport(session().ReportsFolder + QString::fromLatin1(order.templateName),
               QStringLiteral("BILLING"), {session().CompanyAddress, usDate(choice.date)});
    // A window closed here lives until runHandler's run ends, because runHandler turns off
    // delete-on-close during the run and deletes the window afterwards.
    if (opened)
        opened();
    // The hourglass is put back before the viewer opens, so the viewer is used with the normal
    // pointer.
    hourglass.restore();
    ShowReport(order.groupTree, QStringLiteral("Patients Account Status Report"), false, true);
}

void FrmAccountStatusReport::produce() {
    int chosen = 0;
    // The radio buttons in the frame are exclusive, so at most one is checked; with none checked,
    // the balance order is used.
    for (int i = 0; i < 4; ++i) {
        if (options_[i]->isChecked())
            chosen = i;
    }
    run({picker_->date(), chosen}, [this] { close(); });
}

void FrmAccountStatusReport::cmdOptions_Click(int index) {
    // If opening the report fails, the dialog stays open with the message shown; Cancel closes it.
    if (index == 0)
        runHandler([this] { produce(); });
    else
        close();
}

} // namespace pelmar
