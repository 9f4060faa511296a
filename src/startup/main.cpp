#include "startup/Main.h"

#include "cli/Command.h"

#include <QApplication>
#include <QLocale>

// The thin entry: the session's start-up lives in the library, where the
// tests reach it too.
int main(int argc, char* argv[]) {
    // Options first: the commands, --help and --version need no display.
    pelmar::cli::WindowOptions options;
    if (const std::optional<int> status = pelmar::cli::runWithoutWindow(argc, argv, &options))
        return *status;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelmar Reports"));
    QApplication::setOrganizationName(QStringLiteral("Pelmar"));
    QLocale::setDefault(QLocale::c());

    pelmar::StartupHooks hooks;
    hooks.defaultServer = options.server;
    hooks.defaultDatabase = options.database;
    std::unique_ptr<pelmar::Startup> session = pelmar::Main(hooks);
    if (!session)
        return 0;
    return QApplication::exec();
}
