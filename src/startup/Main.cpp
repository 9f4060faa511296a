/*
 * Starts the program's session: it makes the session components, signs the user in, prepares the
 * session from the hospital record and shows the main window. Main runs createSessionComponents,
 * the sign-in, then prepareSession, and only then installs the menu panel's opener and builds the
 * main window. A failed sign-in or any std::exception is shown as a message, and Main returns
 * null. Shared state lives in the global session() context and the global statement runner;
 * Startup's destructor undoes both. Messages go through hooks.showMessage when one is given, so
 * tests can catch them.
 */
#include "startup/Main.h"

#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/SessionContext.h"
#include "platform/lookup/CodeSearch.h"
#include "platform/lookup/PatientSearch.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/StatementLayer.h"
#include "platform/user/UserSession.h"
#include "shell/MdiReportForm.h"
#include "shell/MenuPanel.h"
#include "shell/ReportDialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace pelmar {
namespace {

// The query also reads the server's current time, which becomes the session's server date.
const QString kHospitalRecord =
    QStringLiteral("Select *, GetDate() as CurDate From Patient_data..tbHospitalInfo");

void showStartupMessage(const StartupHooks& hooks, const QString& text) {
    if (hooks.showMessage) {
        hooks.showMessage(text);
        return;
    }
    // Without a hook, this is a modal box with no icon or title and only OK; exec blocks until it
    // is dismissed.
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok);
    box.setAccessibleName(QStringLiteral("Message"));
    box.exec();
}

// Reads only the first row, with fields looked up by column name. An empty table stops start-up
// with an Error, which Main shows.
void readHospitalRecord(SessionContext& context) {
    RecordSet hospital = ExecuteSqlForRows(kHospitalRecord);
    // A new database has no hospital yet; every report heads with its name.
    if (hospital.atEnd())
        throw Error(QStringLiteral(
            "The hospital's record is missing: the table Patient_Data..tbHospitalInfo "
            "(patient_data.tbhospitalinfo) has no row. The program cannot start without it. Ask "
            "the system administrator to enter the hospital's name and address there."));
    context.CompanyName = hospital.field(QStringLiteral("Company")).toString();
    context.CompanyAddress = hospital.field(QStringLiteral("Address1")).toString();
    context.ServerDate = hospital.field(QStringLiteral("CurDate")).toDateTime();
    context.MtsServerName = hospital.field(QStringLiteral("MTSServerName")).toString();
    hospital.close();
}

// The MTS server name and search mode are set before Initialize_Classes, and the connection and
// company name after it. The connection is the signed-in user's, so CurrentUser must already be in
// the context.
void setUpCodeSearch(CodeSearch& codeSearch, const SessionContext& context) {
    codeSearch.setMTS_Server(context.MtsServerName);
    codeSearch.setSearchMode(true);
    codeSearch.Initialize_Classes();
    codeSearch.setConnection(&context.CurrentUser->sqlConnection());
    codeSearch.setCompanyName(context.CompanyName);
}

} // namespace

Startup::Startup() = default;

// The window is deleted only if the QPointer still holds it. The global runner is cleared only
// when it is still the one this startup installed, so a runner set elsewhere stays. Resetting
// session() drops the context's pointers to the components these members are about to destroy.
Startup::~Startup() {
    if (mainWindow)
        delete mainWindow.data();
    if (runner && statementRunner() == runner.get())
        setStatementRunner(nullptr);
    session() = SessionContext{};
}

bool prepareSession(Startup& startup) {
    SessionContext& context = session();
    UserSession& user = *startup.user;
    user.sqlConnection().setCommandTimeout(0);
    // A runner over the user's connection is made and owned here only when none is installed yet;
    // one installed beforehand is kept and not owned.
    if (!statementRunner()) {
        startup.runner = std::make_unique<ConnectionStatementRunner>(user.sqlConnection());
        setStatementRunner(startup.runner.get());
    }
    // Must come before the lookups, which use the MTS server name and company name this fills in.
    readHospitalRecord(context);
    setUpCodeSearch(*startup.codeSearch, context);

    context.ConnectionString = user.sqlConnection().connectionString();
    // Copies are passed, so whatever InitConnection does with its arguments leaves the context's
    // values as they are.
    QString connectionString = context.ConnectionString;
    QString mtsServerName = context.MtsServerName;
    // No message is shown here; Main simply returns null.
    if (!startup.patientSearch->InitConnection(connectionString, mtsServerName))
        return false;
    context.PatientClass = startup.patientSearch->PatientClass();
    context.Admission = startup.patientSearch->Admission();

    context.ReportsFolder = applicationFolder() + QStringLiteral("\\REPORTS");

    registerReportDialogs();
    return true;
}

void createSessionComponents(Startup& startup, const StartupHooks& hooks) {
    // The hook's factories replace the defaults when set; the code search always gets the default.
    startup.user = hooks.makeUser ? hooks.makeUser() : std::make_unique<UserSession>();
    startup.codeSearch = std::make_unique<CodeSearch>();
    startup.patientSearch =
        hooks.makePatientSearch ? hooks.makePatientSearch() : std::make_unique<PatientSearch>();
    SessionContext& context = session();
    context.CurrentUser = startup.user.get();
    context.CodeSearch = startup.codeSearch.get();
    context.PatientSearch = startup.patientSearch.get();
    startup.user->setPasswordDeptCode(kReportsModuleCode);
}

std::unique_ptr<Startup> Main(const StartupHooks& hooks) {
    auto startup = std::make_unique<Startup>();
    try {
        createSessionComponents(*startup, hooks);
        UserSession& user = *startup->user;
        user.setDefaults(hooks.defaultServer, hooks.defaultDatabase);
        user.showMain();
        if (!user.connected()) {
            showStartupMessage(hooks, user.lastError());
            return nullptr;
        }
        // Handles pending events before the database work that follows.
        QCoreApplication::processEvents();

        if (!prepareSession(*startup))
            return nullptr;
        // Set before the main window is constructed, so the window finds the opener while it is
        // being built; a failure of the menu then reaches the catch below.
        MdiReportForm::setMenuPanelOpener(&MenuPanel::showIn);
        startup->mainWindow = new MdiReportForm;
        startup->mainWindow->showMaximized();
    } catch (const std::exception& failure) {
        // Returning null destroys the Startup, which deletes any half-made window and clears the
        // session.
        showStartupMessage(hooks, failureText(failure));
        return nullptr;
    }
    return startup;
}

} // namespace pelmar
