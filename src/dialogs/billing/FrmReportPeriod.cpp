/*
 * A period dialog with two date pickers capped at the server date; OK checks the pair with
 * acceptPeriod and calls the subclass's produce. FrmReportPeriod maps report type "A" to hospital
 * statistics, "6" to adjustments, "10" to daily income and "1" to "4" to the aging rows of kAging;
 * FrmReportPeriodOthers maps "0" to "2" through kOthers. Each static run returns false for a type
 * it does not know. The opened callback (close, from produce) runs after the report is opened and
 * before it is shown, except for daily income, which leaves the dialog open.
 */
#include "dialogs/billing/FrmReportPeriod.h"

#include "dialogs/ReportDialog.h"
#include "dialogs/billing/BillingForms.h"
#include "engine/Report.h"
#include "lookup/KeyRules.h"
#include "platform/DateText.h"
#include "platform/Paths.h"
#include "platform/SessionContext.h"
#include "platform/sql/SqlText.h"
#include "platform/sql/StatementLayer.h"
#include "platform/user/UserSession.h"
#include "reporting/ReportRoutines.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelmar {
namespace {

// Two spellings of the group passed to OpenReport: the aging reports use the upper-case one and
// the others use kReports.
const QString kReports = QStringLiteral("Reports");
const QString kREPORTS = QStringLiteral("REPORTS");

QString templatePath(const char* name) {
    return session().ReportsFolder + QString::fromLatin1(name);
}

// Empty when the session has no current user.
QString employeeName() {
    const UserSession* user = session().CurrentUser;
    return user ? user->employeeName() : QString();
}

// Hospital statistics: recompute, then a modal viewer.
void statistics(const PeriodDialog::Period& p, const PeriodDialog::Opened& opened) {
    ExecuteSql(QStringLiteral("Patient_Data..sp_Adm_Statistics ") + quoted(p.s) +
               QStringLiteral(",") + quoted(p.e));
    // Inclusive day count: a start of the 1st and an end of the 3rd give 2 + 1 = 3.
    const auto days = qint16(p.start.daysTo(p.end) + 1);
    OpenReport(templatePath("\\Statistics_BRV.rpt"), kReports,
               {QStringLiteral("for the period ") + p.s + QStringLiteral(" to ") + p.e,
                QStringLiteral("Hospital Statistical Report"), days});
    if (opened)
        opened();
    ShowReport(true, QStringLiteral("Hospital Statistical Report"), false, true);
}

struct AgingByPeriod {
    const char* reportType;
    const char* procedure;
    const char* templateName;
    bool classification;
    const char* caption;
};

// Types "1" and "2" recompute receivables and "3" and "4" payables; the classification rows also
// open the Classification subreport.
const AgingByPeriod kAging[] = {
    {"1", "sp_BILLING_RepAgingRecompute", "\\Aging.rpt", false, "Aging"},
    {"2", "sp_BILLING_RepAgingRecompute", "\\AgingComputation.rpt", true, "Aging Analysis Report"},
    {"3", "sp_BILLING_RepAgingPayableRecompute", "\\PayableDetail.rpt", false, "Payable Aging"},
    {"4", "sp_BILLING_RepAgingPayableRecompute", "\\PayableComputation.rpt", true,
     "Payable Aging Analysis Report"},
};

void aging(const AgingByPeriod& row, const PeriodDialog::Period& p,
           const PeriodDialog::Opened& opened) {
    // The progress display covers the recompute and the opening, and is closed before the dialog
    // closes and the report is shown.
    ProgressShown progress;
    ExecuteSql(QStringLiteral("REPORTS..") + QString::fromLatin1(row.procedure) +
               QStringLiteral(" ") + quoted(p.s) + QStringLiteral(", ") + quoted(p.e));
    const QVariantList values = {p.s, p.e, session().CompanyAddress};
    OpenReport(templatePath(row.templateName), kREPORTS, values);
    if (row.classification)
        OpenSubreport(QStringLiteral("Classification"), kREPORTS, values);
    progress.close();
    if (opened)
        opened();
    ShowReport(true, QString::fromLatin1(row.caption), false, false);
}

// No recompute here: the template is opened directly, and the hourglass is restored before the
// viewer appears.
void adjustments(const PeriodDialog::Period& p, const PeriodDialog::Opened& opened,
                 Hourglass& hourglass) {
    // The end carries the time so the whole last day is included.
    OpenReport(templatePath("\\DailyAdjustment_New.rpt"), kReports,
               {session().CompanyAddress, p.s, p.e + QStringLiteral(" 23:59:59.99")});
    hourglass.restore();
    if (opened)
        opened();
    ShowReport(false, QStringLiteral("Daily Adjustment Report"), false, false);
}

// The daily income report stays on the dialog's period: the dialog remains
// open, and the viewer's export button writes the preset spreadsheet.
void dailyIncome(const PeriodDialog::Period& p, Hourglass& hourglass) {
    const QString caption = QStringLiteral("Daily Summary Of Discharges Company Account");
    ProgressShown progress;
    OpenReport(templatePath("\\DailyIncomeReport.rpt"), kReports,
               {p.s, p.e, session().CompanyAddress, employeeName()});
    hourglass.restore();
    ShowReport(false, caption, false, false);
    // The export options are set only when the session holds a current report after ShowReport.
    // The file is named after the caption and the start date, as in "<caption> <start>.xls" on the
    // common desktop.
    if (const auto& report = session().CurrentReport) {
        engine::ExportOptions& options = report->GetExportOptions();
        options.SetExportFileName(kCommonDesktop + caption + QStringLiteral(" ") +
                                  fileDate(p.start) + QStringLiteral(".xls"));
        options.SetExportDestination(engine::DestinationDisk);
        options.SetExportFormat(engine::FormatExcel);
    }
}

struct OthersRow {
    const char* reportType;
    const char* templateName;
    bool blanks; // two empty values between the period and the address
    const char* caption;
};

// Types "1" and "2" pass start, end, two empty texts and the address; type "0" passes start, end
// and the address.
const OthersRow kOthers[] = {
    {"0", "\\AdmissionList.rpt", false, "List Of Admissions"},
    {"1", "\\SeniorCitizenIncomeReport.rpt", true, "Senior Citizen Income Report"},
    {"2", "\\rptSummaryListOfSales.rpt", true, "Quarterly Summary of Sales"},
};

} // namespace

PeriodDialog::PeriodDialog(QWidget* parent)
    : ReportDialog(parent)
    , pickers_{makeDatePicker(QStringLiteral("dtpPeriod0"), QStringLiteral("Report Period"), this),
               makeDatePicker(QStringLiteral("dtpPeriod1"), QStringLiteral("to"), this)}
    , ok_(new QPushButton(QStringLiteral("&OK"), this))
    , cancel_(new QPushButton(QStringLiteral("&Cancel"), this)) {
    applyDialogLook(this);

    auto* from = new QLabel(QStringLiteral(" Report Period:"), this);
    from->setBuddy(pickers_[0]);
    auto* to = new QLabel(QStringLiteral("to"), this);
    to->setBuddy(pickers_[1]);

    ok_->setObjectName(QStringLiteral("cmdOK"));
    ok_->setAccessibleName(QStringLiteral("OK"));
    // Enter presses OK unless focus sits in a picker, where Enter moves on instead.
    ok_->setDefault(true);
    cancel_->setObjectName(QStringLiteral("cmdCancel"));
    cancel_->setAccessibleName(QStringLiteral("Cancel"));
    cancel_->setAutoDefault(false);
    connect(ok_, &QPushButton::clicked, this, &PeriodDialog::cmdOK_Click);
    connect(cancel_, &QPushButton::clicked, this, &QWidget::close);

    // Enter in a picker moves on, as in the aging window: the period is not
    // finished until OK.
    for (QDateEdit* picker : pickers_)
        applyKeyRules(picker, {.enterMovesOn = true});

    auto* period = new QHBoxLayout;
    period->addWidget(from);
    period->addWidget(pickers_[0]);
    period->addWidget(to);
    period->addWidget(pickers_[1]);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(period);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Uses the server's date rather than the local clock, both as the latest date allowed and as the
// starting value. The title changes only when titleFor names the type.
void PeriodDialog::loadForm() {
    const QDate today = session().ServerDate.date();
    for (QDateEdit* picker : pickers_) {
        picker->setMaximumDate(today);
        picker->setDate(today);
    }
    const QString title = titleFor(reportType());
    if (!title.isEmpty())
        setWindowTitle(title);
}

void PeriodDialog::cmdOK_Click() {
    runHandler([this] {
        const QDate start = pickers_[0]->date();
        const QDate end = pickers_[1]->date();
        // When acceptPeriod refuses the pair, nothing is produced and the dialog stays open.
        if (!acceptPeriod(this, start, end))
            return;
        produce(start, end);
    });
}

FrmReportPeriod::FrmReportPeriod(QWidget* parent)
    : PeriodDialog(parent) {
    setObjectName(QStringLiteral("frmReportPeriod"));
}

QString FrmReportPeriod::titleFor(const QString& reportType) const {
    return reportType == QLatin1String("A") ? QStringLiteral("Hospital Statistical Report")
                                            : QString();
}

// The return value is ignored, so an unknown type does nothing and leaves the dialog open.
void FrmReportPeriod::produce(const QDate& start, const QDate& end) {
    run(reportType(), start, end, [this] { close(); });
}

// The special types are checked before the aging table. The hourglass lasts the whole run unless
// adjustments or dailyIncome restores it earlier.
bool FrmReportPeriod::run(const QString& type, const QDate& start, const QDate& end,
                          const Opened& opened) {
    const Period period{start, end, usDate(start), usDate(end)};
    Hourglass hourglass;
    if (type == QLatin1String("A")) {
        statistics(period, opened);
        return true;
    }
    if (type == QLatin1String("6")) {
        adjustments(period, opened, hourglass);
        return true;
    }
    if (type == QLatin1String("10")) {
        dailyIncome(period, hourglass);
        return true;
    }
    for (const AgingByPeriod& row : kAging) {
        if (type == QLatin1String(row.reportType)) {
            aging(row, period, opened);
            return true;
        }
    }
    return false;
}

FrmReportPeriodOthers::FrmReportPeriodOthers(QWidget* parent)
    : PeriodDialog(parent) {
    setObjectName(QStringLiteral("frmReportPeriodOthers"));
}

QString FrmReportPeriodOthers::titleFor(const QString& reportType) const {
    return reportType == QLatin1String("0") ? QStringLiteral("List of Admissions") : QString();
}

void FrmReportPeriodOthers::produce(const QDate& start, const QDate& end) {
    run(reportType(), start, end, [this] { close(); });
}

// Only the first row whose type matches is produced.
bool FrmReportPeriodOthers::run(const QString& reportType, const QDate& start, const QDate& end,
                                const Opened& opened) {
    const Period period{start, end, usDate(start), usDate(end)};
    Hourglass hourglass;
    for (const OthersRow& row : kOthers) {
        if (reportType != QLatin1String(row.reportType))
            continue;
        QVariantList values = {period.s, period.e};
        if (row.blanks)
            values << QString() << QString();
        values << session().CompanyAddress;
        {
            ProgressShown progress;
            OpenReport(templatePath(row.templateName), kReports, values);
        }
        if (opened)
            opened();
        ShowReport(true, QString::fromLatin1(row.caption), false, false);
        return true;
    }
    return false;
}

} // namespace pelmar
