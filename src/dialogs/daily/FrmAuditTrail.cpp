/*
 * Two report windows for the audit trail: one for a single day and one for a month. Each builds
 * its check boxes and date picker in the constructor and sets the picker to the server's date in
 * loadForm. On View, cmdView_Click copies the controls into a Choice, and the static run turns
 * that Choice into one report per ticked box. Because run is static, the same Choice can be run
 * without a window. cmdView_Click hands it to runHandler and closes only when that returns true.
 * Helpers in the anonymous namespace give both windows the same box, button, prompt and date
 * setup.
 */
#include "dialogs/daily/FrmAuditTrail.h"

#include "platform/DateText.h"
#include "platform/Hourglass.h"
#include "platform/SessionContext.h"
#include "reporting/ReportRoutines.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace pelmar {
namespace {

// Every box starts ticked, matching the true defaults of both Choice structs. The accessible name
// drops the mnemonic ampersand, so "Summary by &A/R" reads "Summary by A/R".
QCheckBox* reportBox(const QString& caption, const QString& name, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    box->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    box->setChecked(true);
    return box;
}

// As in reportBox, the accessible name is the caption without its ampersand: "&View" becomes
// "View".
QPushButton* flatButton(const QString& caption, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    return button;
}

// The label is tied to the picker as its buddy. The picker's accessible name is the prompt without
// its colon, so "Report Date:" gives "Report Date". Every prompt gets the same object name,
// Label1.
QLabel* promptFor(const QString& text, QDateEdit* picker, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("Label1"));
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9);
    font.setBold(true);
    label->setFont(font);
    label->setBuddy(picker);
    picker->setAccessibleName(QString(text).remove(QLatin1Char(':')));
    return label;
}

// The maximum is set before the date, so the picker never offers a day after the server's date,
// and the date set next lies inside that range.
void startAtServerDate(QDateEdit* picker) {
    const QDate today = session().ServerDate.date();
    picker->setMaximumDate(today);
    picker->setDate(today);
}

// One report of a View press, with its own progress window.
void runWithProgress(const std::function<void()>& run) {
    // Declared before the call so it exists for the whole of run and ends as soon as run returns.
    ProgressShown progress;
    run();
}

} // namespace

// Builds the controls, wires View to cmdView_Click and Close to close, then lays out the date row,
// the report boxes beside the patient types, and the right-aligned buttons.
FrmAuditTrail::FrmAuditTrail(QWidget* parent)
    : ReportDialog(parent)
    , picker_(new QDateEdit(this))
    , detail_(reportBox(QStringLiteral("&Detail"), QStringLiteral("chkDetail"), this))
    , sumAR_(reportBox(QStringLiteral("Summary by &A/R"), QStringLiteral("chkSumAR"), this))
    , sumGL_(reportBox(QStringLiteral("Summary by &G/L"), QStringLiteral("chkSumGL"), this))
    , view_(flatButton(QStringLiteral("&View"), QStringLiteral("cmdView"), this))
    , close_(flatButton(QStringLiteral("&Close"), QStringLiteral("cmdClose"), this)) {
    setObjectName(QStringLiteral("frmAuditTrail"));
    setWindowTitle(QStringLiteral("Audit Trail"));
    applyDialogLook(this, {.font = font()});
    picker_->setObjectName(QStringLiteral("dtpReportDate"));
    picker_->setDisplayFormat(QStringLiteral("MM/dd/yyyy"));
    picker_->setCalendarPopup(true);
    auto* prompt = promptFor(QStringLiteral("Report Date:"), picker_, this);
    const char* captions[] = {"In Patients", "Out Patients", "All Patients"};
    for (int index = 0; index < 3; ++index) {
        patientTypes_[index] = new QRadioButton(QString::fromLatin1(captions[index]), this);
        patientTypes_[index]->setObjectName(QStringLiteral("optPatientType%1").arg(index));
    }
    // In-patients is the starting choice, matching the Choice default of I.
    patientTypes_[0]->setChecked(true);
    connect(view_, &QPushButton::clicked, this, [this] { cmdView_Click(); });
    connect(close_, &QPushButton::clicked, this, &QWidget::close);

    auto* layout = new QVBoxLayout(this);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(prompt);
    dateRow->addWidget(picker_);
    layout->addLayout(dateRow);
    auto* options = new QHBoxLayout;
    auto* reports = new QVBoxLayout;
    for (QCheckBox* box : {detail_, sumAR_, sumGL_})
        reports->addWidget(box);
    auto* types = new QVBoxLayout;
    for (QRadioButton* type : patientTypes_)
        types->addWidget(type);
    options->addLayout(reports);
    options->addLayout(types);
    layout->addLayout(options);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(view_);
    buttons->addWidget(close_);
    layout->addLayout(buttons);
    // A fixed size constraint keeps the dialog at its layout's size hint, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void FrmAuditTrail::loadForm() {
    startAtServerDate(picker_);
}

// The Hourglass covers every chosen report, and each report also gets a progress window through
// runWithProgress. All three templates take the date text, the patient type and the company
// address, in that order. Only the detail adds the Summary and Doctors subreports, which take the
// date and type without the address, and only the detail shows the group tree. With no box ticked,
// nothing is opened.
void FrmAuditTrail::run(const Choice& choice) {
    const QString date = usDate(choice.date);
    const QString& type = choice.patientType;
    const QString folder = session().ReportsFolder;
    const QString address = session().CompanyAddress;
    Hourglass hourglass;
    if (choice.detail) {
        runWithProgress([&] {
            OpenReport(folder + QStringLiteral("\\DailyAuditTrail.rpt"), QStringLiteral("Reports"),
                       {date, type, address});
            OpenSubreport(QStringLiteral("Summary"), QStringLiteral("REPORTS"), {date, type});
            OpenSubreport(QStringLiteral("Doctors"), QStringLiteral("REPORTS"), {date, type});
            ShowReport(true, QStringLiteral("Daily Audit Trail - Detail"), false, false);
        });
    }
    if (choice.sumAR) {
        runWithProgress([&] {
            OpenReport(folder + QStringLiteral("\\DailyAuditSummaryByAR.rpt"),
                       QStringLiteral("Reports"), {date, type, address});
            ShowReport(false, QStringLiteral("Daily Audit Trail - Summary by AR"), false, false);
        });
    }
    if (choice.sumGL) {
        runWithProgress([&] {
            OpenReport(folder + QStringLiteral("\\DailyAuditSummaryByGL.rpt"),
                       QStringLiteral("Reports"), {date, type, address});
            ShowReport(false, QStringLiteral("Daily Audit Trail - Summary by GL"), false, false);
        });
    }
}

void FrmAuditTrail::cmdView_Click() {
    // The type comes from the first checked radio button: in-patients give I, out-patients O, and
    // anything else A. So with the third button checked, the reports cover all patients.
    const Choice choice{picker_->date(),
                        patientTypes_[0]->isChecked()   ? QStringLiteral("I")
                        : patientTypes_[1]->isChecked() ? QStringLiteral("O")
                                                        : QStringLiteral("A"),
                        detail_->isChecked(), sumAR_->isChecked(), sumGL_->isChecked()};
    // The window closes only when runHandler reports success; otherwise it stays open with the
    // same choices.
    if (runHandler([&] { run(choice); }))
        close();
}

// Four ticked boxes and a picker that shows only month and year; the picked date's day part stays
// whatever loadForm set.
FrmAuditTrailMonthly::FrmAuditTrailMonthly(QWidget* parent)
    : ReportDialog(parent)
    , picker_(new QDateEdit(this))
    , detail_(reportBox(QStringLiteral("&A/R General Ledger - Detail"), QStringLiteral("chkDetail"),
                        this))
    , sumGL_(reportBox(QStringLiteral("A/R General Ledger - Summary Per GL"),
                       QStringLiteral("chkSumGL"), this))
    , sumAR_(reportBox(QStringLiteral("A/R General Ledger - Summary Per A/R"),
                       QStringLiteral("chkSumAR"), this))
    , breakDown_(reportBox(QStringLiteral("Breakdown of Departmental Revenue"),
                           QStringLiteral("chkBreakDown"), this))
    , view_(flatButton(QStringLiteral("&View"), QStringLiteral("cmdView"), this))
    , close_(flatButton(QStringLiteral("&Close"), QStringLiteral("cmdClose"), this)) {
    setObjectName(QStringLiteral("frmAuditTrailMonthly"));
    setWindowTitle(QStringLiteral("Audit Trail"));
    picker_->setObjectName(QStringLiteral("dtpReportDate"));
    picker_->setDisplayFormat(QStringLiteral("MM/yyyy"));
    auto* prompt = promptFor(QStringLiteral("Report Month:"), picker_, this);
    connect(view_, &QPushButton::clicked, this, [this] { cmdView_Click(); });
    connect(close_, &QPushButton::clicked, this, &QWidget::close);

    auto* layout = new QVBoxLayout(this);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(prompt);
    dateRow->addWidget(picker_);
    layout->addLayout(dateRow);
    for (QCheckBox* box : {detail_, sumGL_, sumAR_, breakDown_})
        layout->addWidget(box);
    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(view_);
    buttons->addWidget(close_);
    layout->addLayout(buttons);
}

void FrmAuditTrailMonthly::loadForm() {
    startAtServerDate(picker_);
}

// Each LedgerRow pairs a box's choice with its template, its group tree flag, its viewer title and
// whether the Doctors subreport opens.
void FrmAuditTrailMonthly::run(const Choice& choice) {
    struct LedgerRow {
        bool chosen;
        QString templateName;
        bool groupTree;
        QString title;
        bool doctors; // the breakdown's doctors subreport
    };
    // The A/R box opens the summary-per-GL template and the reverse: the
    // templates are named after the ledger they are summarised from.
    const LedgerRow rows[] = {
        {choice.detail, QStringLiteral("\\MonthlyEntriesGL.rpt"), false,
         QStringLiteral("A/R General Ledger Entries - Detail"), false},
        {choice.sumAR, QStringLiteral("\\MonthlySummaryGL.rpt"), false,
         QStringLiteral("A/R General Ledger Entries - Summary by A/R"), false},
        {choice.sumGL, QStringLiteral("\\MonthlySummaryARLedger.rpt"), true,
         QStringLiteral("A/R General Ledger Entries - Summany by GL"), false},
        {choice.breakDown, QStringLiteral("\\BreakdownOfDepartmentalRevenue.rpt"), true,
         QStringLiteral("Breakdown Of Departmental Revenue"), true},
    };
    // MonthRange gives the start and end texts of the picked month. Every ledger report receives
    // them with the fixed patient type A and the company address.
    const MonthRangeTexts month = MonthRange(choice.month);
    const QString folder = session().ReportsFolder;
    const QString address = session().CompanyAddress;
    Hourglass hourglass;
    // Rows run in table order (detail, A/R, G/L, breakdown), and an unticked row is skipped
    // without opening anything.
    for (const LedgerRow& row : rows) {
        if (!row.chosen)
            continue;
        runWithProgress([&] {
            OpenReport(folder + row.templateName, QStringLiteral("Reports"),
                       {month.start, month.end, QStringLiteral("A"), address});
            // Only the breakdown row has doctors set, so it alone opens the Doctors subreport,
            // with the same month range and type but no address.
            if (row.doctors)
                OpenSubreport(QStringLiteral("Doctors"), QStringLiteral("Reports"),
                              {month.start, month.end, QStringLiteral("A")});
            ShowReport(row.groupTree, row.title, false, false);
        });
    }
}

void FrmAuditTrailMonthly::cmdView_Click() {
    // The braced order must follow Choice's field order: month, detail, sumGL, sumAR, breakDown.
    const Choice choice{picker_->date(), detail_->isChecked(), sumGL_->isChecked(),
                        sumAR_->isChecked(), breakDown_->isChecked()};
    if (runHandler([&] { run(choice); }))
        close();
}

} // namespace pelmar
