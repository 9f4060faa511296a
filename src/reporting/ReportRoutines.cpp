/*
 * Opens, binds and shows the reports the program runs. The free functions forward to the current
 * ReportRoutines, which is EngineReportRoutines unless setReportRoutines has installed another.
 * EngineReportRoutines::OpenReport opens the template into session().CurrentReport and sets the
 * company name and the data-as-of text. It then points every table at the database with the log-on
 * values, fills the parameters in order and logs the run; ShowReport afterwards prints the report
 * directly or shows it in a modal or MDI viewer. Log-on values come from setLogOnSource's function
 * when one is set, and from session().CurrentUser otherwise.
 */
#include "reporting/ReportRoutines.h"

#include "engine/Report.h"
#include "platform/Error.h"
#include "platform/SessionContext.h"
#include "platform/Workspace.h"
#include "platform/sql/StatementLayer.h"
#include "platform/user/DataFreshness.h"
#include "platform/user/UserSession.h"
#include "reporting/ProgressWindow.h"
#include "reporting/ReportChoices.h"
#include "reporting/ReportPrinter.h"
#include "reporting/ReportRows.h"
#include "reporting/ReportViewerWindows.h"
#include "reporting/WholeRun.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace pelmar {

namespace {

// Null means the engine implementation is used.
ReportRoutines* replaced = nullptr;

std::function<LogOnValues()>& logOnSource() {
    static std::function<LogOnValues()> source;
    return source;
}

std::function<void(QMdiSubWindow*)>& viewerAdded() {
    static std::function<void(QMdiSubWindow*)> handler;
    return handler;
}

QStringList texts(const QVariantList& values) {
    QStringList out;
    for (const QVariant& v : values)
        out << v.toString();
    return out;
}

// Points every table at databaseName, keeping its owner and table, and logs it on.
void bindTables(engine::Report& report, const QString& databaseName) {
    for (engine::DatabaseTable* t : report.GetDatabaseTables()) {
        const QString loc = t->GetLocation();
        // Example: "Old.dbo.Patients" bound to "Reports" becomes "Reports.dbo.Patients"; only the
        // part before the first '.' is replaced.
        const int p = int(loc.indexOf('.'));
        if (p < 0)
            throw Error(
                QStringLiteral(
                    "Invalid argument: the table \"%1\" of the report \"%2\" has the location "
                    "\"%3\", which holds no \".\" to separate its database. Correct the template.")
                    .arg(t->name(), report.templatePath(), loc));
        t->SetLocation(databaseName + loc.mid(p));
        // Read afresh for every table, as the user's values may change between tables.
        const LogOnValues logOn = currentLogOnValues();
        // A list of servers with ports of their own: the signed-in user's.
        const UserSession* user = session().CurrentUser;
        // The per-host port list is passed only when the port is -1, meaning the hosts' ports
        // differ, and a user is signed in.
        setServerDefaults(
            {logOn.port, logOn.database, logOn.port < 0 && user ? user->ports() : QString()});
        t->SetLogOnInfo(logOn.server, databaseName, logOn.userId, logOn.password);
    }
    // Logs on once, after every table has its values.
    report.logOn();
}

void fillParameters(engine::Report& report, const QVariantList& values) {
    // Example: 3 values and 5 parameter fields set the first 3 fields; values beyond the last
    // field are ignored, and an empty list sets nothing.
    const qsizetype n = values.size() - 1;
    if (n < 0)
        return;
    qsizetype i = 0;
    for (engine::ParameterField* f : report.GetParameterFields()) {
        if (i > n)
            break;
        f->SetCurrentValue(values[i]);
        ++i;
    }
}

} // namespace

ReportRoutines& reportRoutines() {
    static EngineReportRoutines real;
    return replaced ? *replaced : real;
}

void setReportRoutines(ReportRoutines* routines) {
    replaced = routines;
}

void OpenReport(const QString& templatePath, const QString& databaseName,
                const QVariantList& parameterValues) {
    // Counted before the routines run, whichever routines are installed.
    noteReportOpened();
    reportRoutines().OpenReport(templatePath, databaseName, parameterValues);
}

void OpenSubreport(const QString& subreportName, const QString& databaseName,
                   const QVariantList& parameterValues) {
    reportRoutines().OpenSubreport(subreportName, databaseName, parameterValues);
}

void ShowReport(bool showGroupTree, const QString& caption, bool directPrint, bool modal) {
    reportRoutines().ShowReport(showGroupTree, caption, directPrint, modal);
}

void OpenProgressWindow() {
    reportRoutines().OpenProgressWindow();
}

void CloseProgressWindow() {
    reportRoutines().CloseProgressWindow();
}

void setLogOnSource(std::function<LogOnValues()> source) {
    logOnSource() = std::move(source);
}

void setViewerAddedHandler(std::function<void(QMdiSubWindow*)> handler) {
    viewerAdded() = std::move(handler);
}

LogOnValues currentLogOnValues() {
    // An installed source takes precedence over the signed-in user.
    if (logOnSource())
        return logOnSource()();
    const UserSession* user = session().CurrentUser;
    if (!user)
        throw Error(QStringLiteral(
            "No user is signed in, so the report cannot log on to the server. Sign in again."));
    return {user->serverName(), user->port(), user->databaseName(), user->userId(),
            user->serverPassword()};
}

// Read as the report opens: the rows it reads are at least this fresh.
static QString dataAsOfText() {
    const UserSession* user = session().CurrentUser;
    // Empty when there is no user or no connection, or when the freshness read fails, so the
    // report opens without the as-of text.
    if (!user || !user->connected())
        return {};
    try {
        return DataFreshness::read(user->sqlConnection()).asOfText();
    } catch (const Error&) {
        return {}; // a session without the module's connection (a stand-in)
    }
}

void EngineReportRoutines::OpenReport(const QString& templatePath, const QString& databaseName,
                                      const QVariantList& parameterValues) {
    // The previous report is released before the next template opens; if the opening fails,
    // CurrentReport stays empty.
    session().CurrentReport.reset();
    {
        // The engine application lives only for the OpenTemplate call.
        engine::Application application(&reportPrinter(), reportRowSources(), reportCaller());
        session().CurrentReport = application.OpenTemplate(templatePath, 1);
    }
    engine::Report& report = *session().CurrentReport;
    report.SetCompanyName(session().CompanyName);
    report.SetDataAsOf(dataAsOfText());
    bindTables(report, databaseName);
    fillParameters(report, parameterValues);
    logRun(QStringLiteral("open"), {}, templatePath, databaseName, texts(parameterValues), {});
}

void EngineReportRoutines::OpenSubreport(const QString& subreportName, const QString& databaseName,
                                         const QVariantList& parameterValues) {
    const auto main = session().CurrentReport;
    if (!main)
        throw Error(
            QStringLiteral(
                "The subreport \"%1\" cannot be opened: no report is open. Open its report first.")
                .arg(subreportName));
    engine::Report* sub = main->GetSubreport(subreportName);
    // The company name is set on the main report, not on the subreport.
    main->SetCompanyName(session().CompanyName);
    bindTables(*sub, databaseName);
    fillParameters(*sub, parameterValues);
    logRun(QStringLiteral("open"), {}, main->templatePath(), databaseName, texts(parameterValues),
           QStringLiteral("subreport %1").arg(subreportName));
}

void EngineReportRoutines::ShowReport(bool showGroupTree, const QString& caption, bool directPrint,
                                      bool modal) {
    // Exports and printing messages call the report what its window does.
    if (session().CurrentReport)
        session().CurrentReport->setCaption(caption);
    // A direct print checks the server, prints, and then clears CurrentReport, so it is not
    // printed or shown again.
    if (directPrint) {
        const auto report = session().CurrentReport;
        if (!report)
            throw Error(QStringLiteral("There is no report to print. Open the report again."));
        refuseIfServerChanged();
        report->PrintReport(false);
        notePrinted();
        session().CurrentReport.reset();
        return;
    }
    // Read before the viewer loads, for the log entries below.
    const QString templatePath =
        session().CurrentReport ? session().CurrentReport->templatePath() : QString();
    if (modal) {
        FrmReportViewerModal window;
        window.ShowGroupTree = showGroupTree;
        window.setWindowTitle(caption);
        window.load();
        // The modal window is checked and logged before showModal, which blocks until the window
        // closes.
        refuseIfServerChanged();
        logRun(QStringLiteral("show"), {}, templatePath, {}, {}, caption);
        noteShownModally();
        window.showModal();
        return;
    }
    auto* window = new FrmReportViewer;
    window->ShowGroupTree = showGroupTree;
    window->setWindowTitle(caption);
    try {
        window->load();
        // Page 1 is read: a run that met two servers is not shown.
        refuseIfServerChanged();
    } catch (...) {
        // A viewer whose load or server check throws is deleted before the error is passed on.
        delete window;
        throw;
    }
    logRun(QStringLiteral("show"), {}, templatePath, {}, {}, caption);
    if (QMdiArea* area = mainWorkspace()) {
        QMdiSubWindow* sub = area->addSubWindow(window);
        // The subwindow deletes itself, and with it the viewer it holds, when closed.
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWindowTitle(caption);
        // The handler sees the subwindow before it is noted and maximised.
        if (viewerAdded())
            viewerAdded()(sub);
        noteViewerShown(sub);
        sub->showMaximized();
    } else {
        // Without a workspace, the viewer is shown as a maximised top-level window.
        noteViewerShown(window);
        window->showMaximized();
    }
}

void EngineReportRoutines::OpenProgressWindow() {
    FrmAnimate::openShared();
}

void EngineReportRoutines::CloseProgressWindow() {
    FrmAnimate::closeShared();
}

} // namespace pelmar
