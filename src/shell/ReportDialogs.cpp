/*
 * Puts each report dialog behind the name the menu uses, and finds the run a menu entry can make
 * without its window. Two static tables drive it. kDialogs pairs each name with an opener that
 * passes the report type to ReportDialog::open. kRuns pairs a dialog name, optionally narrowed to
 * one report type, with the picker value the run needs and a lambda that calls the window's static
 * run. registerReportDialogs installs kDialogs' openers and the four toolbar batch openers.
 * menuRun scans kRuns in table order and returns the first match.
 */
#include "shell/ReportDialogs.h"

#include "dialogs/billing/FrmAccountStatusReport.h"
#include "dialogs/billing/FrmAging.h"
#include "dialogs/billing/FrmAgingClass.h"
#include "dialogs/billing/FrmReportPeriod.h"
#include "dialogs/daily/FrmAuditTrail.h"
#include "dialogs/daily/FrmEndOfDay.h"
#include "dialogs/daily/FrmReportDate.h"
#include "dialogs/daily/FrmReportDateClinical.h"
#include "dialogs/daily/FrmReportDateOthers.h"
#include "dialogs/monthly/FrmMiscellaneous.h"
#include "dialogs/monthly/FrmReportAfterEOM.h"
#include "dialogs/monthly/FrmReportBeforeEOM.h"
#include "dialogs/monthly/FrmReportMonth.h"
#include "dialogs/monthly/FrmReportMonthBefore.h"
#include "dialogs/monthly/FrmReportMonthMiscellaneous.h"
#include "dialogs/monthly/FrmReportYear.h"
#include "dialogs/monthly/FrmReportYearEnd.h"
#include "platform/Error.h"
#include "shell/Dispatcher.h"
#include "shell/MdiReportForm.h"

namespace pelmar {
namespace {

// One instantiation per dialog class, so each table entry can hold an ordinary function of type
// ShowDialog; the report type goes to the dialog unchanged.
template <class Dialog> void showDialog(const std::optional<QString>& reportType) {
    ReportDialog::open<Dialog>(reportType);
}

// A name is turned into a QString as Latin-1 when it is registered.
struct DialogEntry {
    const char* name;
    ShowDialog show;
};

// The dialogs by the names the menu uses.
const DialogEntry kDialogs[] = {
    {"frmReportDateClinical", &showDialog<FrmReportDateClinical>},
    {"frmReportDateOthers", &showDialog<FrmReportDateOthers>},
    {"frmReportDate", &showDialog<FrmReportDate>},
    {"frmAuditTrail", &showDialog<FrmAuditTrail>},
    {"frmAuditTrailMonthly", &showDialog<FrmAuditTrailMonthly>},
    {"frmReportMonth", &showDialog<FrmReportMonth>},
    {"frmReportMonthBefore", &showDialog<FrmReportMonthBefore>},
    {"frmReportYearClinical", &showDialog<FrmReportYearClinical>},
    {"frmReportYearOthers", &showDialog<FrmReportYearOthers>},
    {"frmReportMonthMiscellaneous", &showDialog<FrmReportMonthMiscellaneous>},
    {"frmAccountStatusReport", &showDialog<FrmAccountStatusReport>},
    {"frmAging", &showDialog<FrmAging>},
    {"frmAgingClass", &showDialog<FrmAgingClass>},
    {"frmReportPeriod", &showDialog<FrmReportPeriod>},
    {"frmReportPeriodOthers", &showDialog<FrmReportPeriodOthers>},
    {"frmMiscellaneous", &showDialog<FrmMiscellaneous>},
};

using Values = MenuRunValues;

// A null reportType matches every report type of the dialog. Because menuRun returns the first
// match, an entry narrowed to one type would only be reached if it came before a null entry for
// the same dialog; every entry shown here has a null type.
struct RunEntry {
    const char* dialog;
    const char* reportType; // nullptr: every ReportType of the dialog
    MenuRun run;
};

// The windows' runs by the names the menu uses, each with the options its
// window starts with.  The miscellaneous revenue windows have none: one keeps
// the list of codes, the other needs a department picked in it.
const RunEntry kRuns[] = {
    {"frmReportDateClinical",
     nullptr,
     {MenuValues::Date, [](const Values& v) { FrmReportDateClinical::run(v.reportType, v.date); }}},
    {"frmReportDateOthers",
     nullptr,
     {MenuValues::Date, [](const Values& v) { FrmReportDateOthers::run(v.reportType, v.date); }}},
    {"frmReportDate",
     nullptr,
     {MenuValues::Period,
      [](const Values& v) {
          // The braces build the window's options from the report type and the period's two ends,
          // in that order.
          FrmReportDate::run({v.reportType, v.start, v.end});
      }}},
    {"frmAuditTrail",
     nullptr,
     {MenuValues::Date, [](const Values& v) { FrmAuditTrail::run({v.date}); }}},
    {"frmAuditTrailMonthly",
     nullptr,
     {MenuValues::Month, [](const Values& v) { FrmAuditTrailMonthly::run({v.date}); }}},
    {"frmReportMonth",
     nullptr,
     {MenuValues::Month, [](const Values& v) { FrmReportMonth::run(v.reportType, v.date); }}},
    {"frmReportMonthBefore",
     nullptr,
     {MenuValues::Month, [](const Values& v) { FrmReportMonthBefore::run(v.reportType, v.date); }}},
    {"frmReportYearClinical",
     nullptr,
     {MenuValues::Year, [](const Values& v) { FrmReportYearClinical::run(v.reportType, v.date); }}},
    {"frmReportYearOthers",
     nullptr,
     {MenuValues::Year, [](const Values& v) { FrmReportYearOthers::run(v.reportType, v.date); }}},
    {"frmAccountStatusReport",
     nullptr,
     {MenuValues::Date, [](const Values& v) { FrmAccountStatusReport::run({v.date}); }}},
    {"frmAging",
     nullptr,
     {MenuValues::Period,
      [](const Values& v) {
          // Same shape as FrmReportDate's run: the report type, then the start and end of the
          // period.
          FrmAging::run({v.reportType, v.start, v.end});
      }}},
    {"frmAgingClass",
     nullptr,
     {MenuValues::Period,
      [](const Values& v) {
          // The class aging run takes only the period, with no report type.
          FrmAgingClass::run({v.start, v.end});
      }}},
    {"frmReportPeriod",
     nullptr,
     {MenuValues::Period,
      [](const Values& v) { FrmReportPeriod::run(v.reportType, v.start, v.end); }}},
    {"frmReportPeriodOthers",
     nullptr,
     {MenuValues::Period,
      [](const Values& v) { FrmReportPeriodOthers::run(v.reportType, v.start, v.end); }}},
};

// The batch windows open from the main window's toolbar; a failed load is
// shown there and the program goes on.
template <class Window> MdiReportForm::WindowOpener batchOpener() {
    // The lambda captures nothing; the main window comes in at call time and is used only to show
    // a failure.
    return [](QWidget* mainWindow) {
        try {
            // Batch windows are opened without a report type.
            ReportDialog::open<Window>();
        } catch (const std::exception& failure) {
            // Any std::exception from loading the window becomes text shown against the main
            // window, so the toolbar action returns normally instead of letting the failure
            // escape.
            ReportDialog::showFailure(mainWindow, failureText(failure));
        }
    };
}

} // namespace

// Compares C strings with qstrcmp: the first entry whose dialog name equals the entry's and whose
// report type is unset or equal wins. For example, an entry for frmReportMonth with any report
// type returns the Month run that calls FrmReportMonth::run with the type and date.
const MenuRun* menuRun(const MenuEntry& entry) {
    for (const RunEntry& e : kRuns) {
        if (qstrcmp(e.dialog, entry.dialog) == 0 &&
            (!e.reportType || qstrcmp(e.reportType, entry.reportType) == 0))
            return &e.run;
    }
    // Dialogs that have no row in kRuns, such as frmMiscellaneous and frmReportMonthMiscellaneous,
    // get nullptr, so callers must check before running.
    return nullptr;
}

// Installs one opener per kDialogs row, then the four batch windows under the toolbar names
// EndOfDay, BeforeEOM, AfterEOM and EndOfYear.
void registerReportDialogs() {
    for (const DialogEntry& dialog : kDialogs)
        setDialogOpener(QString::fromLatin1(dialog.name), dialog.show);
    MdiReportForm::setWindowOpener(QStringLiteral("EndOfDay"), batchOpener<FrmEndOfDay>());
    MdiReportForm::setWindowOpener(QStringLiteral("BeforeEOM"), batchOpener<FrmReportBeforeEOM>());
    MdiReportForm::setWindowOpener(QStringLiteral("AfterEOM"), batchOpener<FrmReportAfterEOM>());
    MdiReportForm::setWindowOpener(QStringLiteral("EndOfYear"), batchOpener<FrmReportYearEnd>());
}

} // namespace pelmar
