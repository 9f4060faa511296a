/*
 * Runs the monthly or year-end report of one miscellaneous revenue department chosen by code. The
 * constructor builds and wires the controls, and loadForm sets the picker from the server's date.
 * Leaving a code box or pressing the find button runs the department search, which fills both
 * boxes. OK first settles any pending lookup, then passes the boxes and the picked date to the
 * static run. That run picks the month or the year range from the ReportType, and the window
 * closes unless the run reports failure.
 */
#include "dialogs/monthly/FrmReportMonthMiscellaneous.h"

#include "dialogs/ReportDialog.h"
#include "dialogs/billing/BillingForms.h"
#include "lookup/FrmSearch.h"
#include "lookup/KeyRules.h"
#include "lookup/LeaveLookup.h"
#include "platform/DateText.h"
#include "platform/SessionContext.h"
#include "reporting/DepartmentRuns.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace pelmar {

// The LeaveLookup callback ignores which box was left, so either box starts the same department
// search.
FrmReportMonthMiscellaneous::FrmReportMonthMiscellaneous(QWidget* parent)
    : ReportDialog(parent)
    , departmentLabel_(new QLabel(QStringLiteral("Department"), this))
    , department_(new QLineEdit(this))
    , departmentName_(new QLineEdit(this))
    , findDepartment_(new QPushButton(this))
    , monthLabel_(new QLabel(QStringLiteral("Report Month"), this))
    , picker_(new QDateEdit(this))
    , okCancel_{new QPushButton(QStringLiteral("&OK"), this),
                new QPushButton(QStringLiteral("&Cancel"), this)}
    , lookups_(new LeaveLookup(this, [this](QLineEdit*) { lookUp(); })) {
    setObjectName(QStringLiteral("frmReportMonthMiscellaneous"));
    setWindowTitle(QStringLiteral("Monthly Miscellaneous Report"));
    applyDialogLook(this);

    departmentLabel_->setObjectName(QStringLiteral("Label2"));
    departmentLabel_->setBuddy(department_);
    monthLabel_->setObjectName(QStringLiteral("Label1"));
    monthLabel_->setBuddy(picker_);
    department_->setObjectName(QStringLiteral("txtDept0"));
    department_->setAccessibleName(QStringLiteral("Department"));
    departmentName_->setObjectName(QStringLiteral("txtDept1"));
    departmentName_->setAccessibleName(QStringLiteral("Department name"));
    // The name is only filled by a lookup, so it is read-only, but it still joins the watched
    // boxes below.
    departmentName_->setReadOnly(true);
    departmentName_->setMinimumWidth(220);
    // Codes come out in capitals and never carry an apostrophe.
    for (QLineEdit* box : {department_, departmentName_}) {
        applyKeyRules(box, {.enterMovesOn = true, .dropApostrophe = true, .upperCase = true});
        lookups_->watch(box);
    }

    findDepartment_->setObjectName(QStringLiteral("cmdFind"));
    findDepartment_->setAccessibleName(QStringLiteral("Find department"));
    findDepartment_->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    // With no focus policy, a click leaves focus in the code box, and without auto-default, Enter
    // in a box does not press this button.
    findDepartment_->setFocusPolicy(Qt::NoFocus);
    findDepartment_->setAutoDefault(false);
    connect(findDepartment_, &QPushButton::clicked, this,
            &FrmReportMonthMiscellaneous::cmdFind_Click);

    picker_->setObjectName(QStringLiteral("dtpReportDate"));
    picker_->setAccessibleName(QStringLiteral("Report Month"));
    picker_->setDisplayFormat(QStringLiteral("MM/yyyy"));
    applyKeyRules(picker_, {.enterMovesOn = true});

    const char* accessible[] = {"OK", "Cancel"};
    // Index 0 is OK and 1 is Cancel; the index is captured by value, so each button passes its own
    // to cmdOptions_Click.
    for (int i = 0; i < 2; ++i) {
        okCancel_[i]->setObjectName(QStringLiteral("cmdOptions%1").arg(i));
        okCancel_[i]->setAccessibleName(QString::fromLatin1(accessible[i]));
        connect(okCancel_[i], &QPushButton::clicked, this, [this, i] { cmdOptions_Click(i); });
    }
    // Leaving a code box for Cancel looks nothing up.
    lookups_->exempt(okCancel_[1]);

    auto* grid = new QGridLayout;
    grid->addWidget(departmentLabel_, 0, 0);
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(department_);
    codeRow->addWidget(findDepartment_);
    codeRow->addWidget(departmentName_, 1);
    department_->setMaximumWidth(80);
    grid->addLayout(codeRow, 0, 1);
    grid->addWidget(monthLabel_, 1, 0);
    grid->addWidget(picker_, 1, 1, Qt::AlignLeft);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okCancel_[0]);
    buttons->addWidget(okCancel_[1]);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // The window takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(department_, departmentName_);
    setTabOrder(departmentName_, picker_);
    setTabOrder(picker_, okCancel_[0]);
    setTabOrder(okCancel_[0], okCancel_[1]);
}

void FrmReportMonthMiscellaneous::loadForm() {
    // A year-end run shows and edits only the year.
    if (reportType() == QLatin1String("Y"))
        picker_->setDisplayFormat(QStringLiteral("yyyy"));
    const QDate today = session().ServerDate.date();
    // The server's date, not the machine's, bounds the picker, so no later month or year can be
    // chosen.
    picker_->setMaximumDate(today);
    picker_->setDate(today);
}

void FrmReportMonthMiscellaneous::lookUp() {
    runHandler([this] {
        searchInto(QStringLiteral("Miscellaneous"),
                   QStringLiteral("Reports..sp_Rep_SearchMiscellaneousRevenue '0','##'"),
                   department_, departmentName_);
    });
}

void FrmReportMonthMiscellaneous::cmdFind_Click() {
    // Any pending lookup is settled first. Focus then goes to the code box and moves on as Enter
    // would, and the lookup that move may queue is cancelled, so the search below runs once.
    lookups_->flush();
    department_->setFocus(Qt::OtherFocusReason);
    moveFocusOn(department_);
    lookups_->cancel();
    lookUp();
}

void FrmReportMonthMiscellaneous::runReport() {
    // The picked date and both boxes are passed as they stand, even when empty.
    run({reportType(), picker_->date(), department_->text(), departmentName_->text()});
}

void FrmReportMonthMiscellaneous::run(const Choice& choice) {
    const QString& code = choice.code;
    const QString& name = choice.name;
    const QDate& picked = choice.picked;
    if (choice.reportType == QLatin1String("M")) {
        // MonthRange gives the start and end texts of the picked day's month. The caption becomes,
        // for the name Laboratory, Monthly Laboratory Report. A ReportType other than M or Y runs
        // nothing.
        const MonthRangeTexts month = MonthRange(picked);
        // The hourglass lives for the length of the run and goes when the branch ends.
        Hourglass hourglass;
        RunMonthlyDepartmentReport(month.start, month.end, code,
                                   QStringLiteral("Monthly ") + name + QStringLiteral(" Report"),
                                   false, QStringLiteral("Y"));
    } else if (choice.reportType == QLatin1String("Y")) {
        // The picker shows the year only; the month stays the server's.
        const MonthRangeTexts month = YearEndRange(picked, session().ServerDate.date());
        Hourglass hourglass;
        RunYearEndDepartmentReport(month.start, month.end, code,
                                   QStringLiteral("Year End ") + name + QStringLiteral(" Report"),
                                   false, QStringLiteral("Y"));
    }
}

void FrmReportMonthMiscellaneous::cmdOptions_Click(int index) {
    if (index == 0) {
        lookups_->flush();
        // A run that reports failure keeps the window open for another try.
        if (!runHandler([this] { runReport(); }))
            return;
    } else {
        // Cancel drops any pending lookup before the window closes.
        lookups_->cancel();
    }
    close();
}

} // namespace pelmar
