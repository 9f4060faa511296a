#include "cli/Command.h"

#include "dialogs/BatchWindow.h"
#include "dialogs/ReportDialog.h"
#include "dialogs/daily/FrmEndOfDay.h"
#include "dialogs/monthly/FrmReportAfterEOM.h"
#include "dialogs/monthly/FrmReportBeforeEOM.h"
#include "dialogs/monthly/FrmReportYearEnd.h"
#include "platform/Error.h"
#include "platform/SessionContext.h"
#include "platform/engine/Report.h"
#include "platform/lookup/CodeSearch.h"
#include "platform/lookup/PatientSearch.h"
#include "platform/sql/ConnectionOptions.h"
#include "platform/user/DataFreshness.h"
#include "platform/user/UserSession.h"
#include "reporting/ReportPrinter.h"
#include "reporting/ReportRoutines.h"
#include "shell/Dispatcher.h"
#include "startup/Main.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTimer>
#include <cstdio>
#include <pwd.h>
#include <unistd.h>

namespace pelmar::cli {
namespace {

const char* const kUsage =
    "Usage:\n"
    "  pelmar-reports batch end-of-day --date MM/DD/YYYY [output] [log-on]\n"
    "  pelmar-reports batch before-eom --month MM/YYYY [output] [log-on]\n"
    "  pelmar-reports batch after-eom --month MM/YYYY [output] [log-on]\n"
    "  pelmar-reports batch year-end --year YYYY [output] [log-on]\n"
    "  pelmar-reports report \"<menu caption>\" [--date D | --month M | --year Y |\n"
    "                        --from D --to D] [output] [log-on]\n"
    "  pelmar-reports list [log-on]\n"
    "Output: --to DIR (batch) or --output FILE (report; --to FILE works too),\n"
    "        --format pdf|xls|xlsx|csv (default pdf), or --print [QUEUE].\n"
    "Log-on: --server HOST[:PORT] --database NAME --user NAME; otherwise PGHOST,\n"
    "        PGPORT, PGDATABASE, PGUSER.  The password comes from ~/.pgpass or the\n"
    "        file PGPASSFILE names, never from the command line.\n";

struct UsageError {
    QString message;
};

void printErr(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

void printOut(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

struct Options {
    QString command;
    QString batch;
    QString caption;
    std::optional<QDate> date, from, to;
    std::optional<QDate> month; // first of the month
    std::optional<int> year;
    QString output;
    QString format = QStringLiteral("pdf");
    bool print = false;
    QString queue;
    QString server, database, user;
};

QDate parseDate(const QString& option, const QString& text) {
    const QDate d = QDate::fromString(text, QStringLiteral("MM/dd/yyyy"));
    if (!d.isValid())
        throw UsageError{
            QStringLiteral("%1 takes a date as MM/DD/YYYY, not \"%2\".").arg(option, text)};
    return d;
}

Options parse(const QStringList& arguments) {
    Options o;
    QStringList args = arguments.mid(1);
    if (args.isEmpty())
        throw UsageError{QStringLiteral("No command given.")};
    o.command = args.takeFirst();
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        const auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                throw UsageError{QStringLiteral("%1 needs a value.").arg(a)};
            return args[++i];
        };
        if (a == QLatin1String("--date")) {
            o.date = parseDate(a, value());
        } else if (a == QLatin1String("--from")) {
            o.from = parseDate(a, value());
        } else if (a == QLatin1String("--to")) {
            // A date ends a period; anything else is where the output goes.
            const QString v = value();
            const QDate d = QDate::fromString(v, QStringLiteral("MM/dd/yyyy"));
            if (d.isValid() && o.command == QLatin1String("report"))
                o.to = d;
            else
                o.output = v;
        } else if (a == QLatin1String("--output") || a == QLatin1String("-o")) {
            o.output = value();
        } else if (a == QLatin1String("--month")) {
            const QString v = value();
            const QDate d =
                QDate::fromString(QStringLiteral("01/") + v, QStringLiteral("dd/MM/yyyy"));
            if (!d.isValid())
                throw UsageError{QStringLiteral("--month takes MM/YYYY, not \"%1\".").arg(v)};
            o.month = d;
        } else if (a == QLatin1String("--year")) {
            const QString v = value();
            bool ok = false;
            const int y = v.toInt(&ok);
            if (!ok || v.size() != 4 || y < 1900)
                throw UsageError{QStringLiteral("--year takes YYYY, not \"%1\".").arg(v)};
            o.year = y;
        } else if (a == QLatin1String("--format")) {
            o.format = value().toLower();
            static const QStringList formats{"pdf", "xls", "xlsx", "csv"};
            if (!formats.contains(o.format))
                throw UsageError{
                    QStringLiteral("--format is pdf, xls, xlsx or csv, not \"%1\".").arg(o.format)};
        } else if (a == QLatin1String("--print")) {
            o.print = true;
            if (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1String("--")))
                o.queue = args[++i];
        } else if (a == QLatin1String("--server")) {
            o.server = value();
        } else if (a == QLatin1String("--database")) {
            o.database = value();
        } else if (a == QLatin1String("--user")) {
            o.user = value();
        } else if (a == QLatin1String("--password") || a.startsWith(QLatin1String("--password="))) {
            throw UsageError{QStringLiteral(
                "A password is never taken from the command line, where others can read it. "
                "Put it in ~/.pgpass (or the file PGPASSFILE names), mode 0600.")};
        } else if (a.startsWith(QLatin1String("-"))) {
            throw UsageError{QStringLiteral("Unknown option %1.").arg(a)};
        } else {
            positional << a;
        }
    }
    if (o.command == QLatin1String("batch")) {
        if (positional.size() != 1)
            throw UsageError{
                QStringLiteral("batch takes one of end-of-day, before-eom, after-eom, year-end.")};
        o.batch = positional.first();
    } else if (o.command == QLatin1String("report")) {
        if (positional.size() != 1)
            throw UsageError{
                QStringLiteral("report takes the menu caption of one report (see list).")};
        o.caption = positional.first();
    } else if (o.command == QLatin1String("list")) {
        if (!positional.isEmpty())
            throw UsageError{QStringLiteral("list takes no arguments.")};
    } else {
        throw UsageError{QStringLiteral("Unknown command \"%1\".").arg(o.command)};
    }
    if (o.print && o.format != QLatin1String("pdf"))
        throw UsageError{QStringLiteral("--print and --format do not go together.")};
    return o;
}

// ------------------------------------------------------------------ log-on

QString osUser() {
    if (const passwd* pw = getpwuid(geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

// The command line first, then libpq's variables and defaults.  The
// password stays empty, so libpq reads ~/.pgpass or PGPASSFILE.
ConnectionSettings logOnSettings(const Options& o) {
    ConnectionSettings s;
    // PGPORT: one port, or one per host of a list.
    const auto takePgPort = [&s] {
        const QString given = qEnvironmentVariable("PGPORT");
        s.port = given.contains(QLatin1Char(',')) ? -1 : given.toInt();
        s.ports = given.contains(QLatin1Char(',')) ? given : QString();
    };
    if (!o.server.isEmpty()) {
        UserSession::parseServer(o.server, &s.host, &s.port, &s.ports);
        if (!o.server.contains(QLatin1Char(':')) && qEnvironmentVariableIsSet("PGPORT"))
            takePgPort();
    } else {
        s.host = qEnvironmentVariable("PGHOST");
        if (qEnvironmentVariableIsSet("PGPORT"))
            takePgPort();
    }
    s.user = !o.user.isEmpty()                     ? o.user
             : qEnvironmentVariableIsSet("PGUSER") ? qEnvironmentVariable("PGUSER")
                                                   : osUser();
    s.database = !o.database.isEmpty()                     ? o.database
                 : qEnvironmentVariableIsSet("PGDATABASE") ? qEnvironmentVariable("PGDATABASE")
                                                           : s.user;
    s.unattended = true;
    return s;
}

// ---------------------------------------------------------------- outputs

QString safeFileName(QString name) {
    static const QRegularExpression unsafe(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]"));
    name.replace(unsafe, QStringLiteral("-"));
    return name.simplified();
}

int exportFormat(const QString& format) {
    if (format == QLatin1String("xls"))
        return engine::FormatExcel;
    if (format == QLatin1String("xlsx"))
        return engine::FormatExcelXlsx;
    if (format == QLatin1String("csv"))
        return engine::FormatCsv;
    return engine::FormatPdf;
}

// Every report the run shows goes to a file (or the printer) instead.
class CommandRoutines : public EngineReportRoutines {
public:
    CommandRoutines(const Options& o, QString period)
        : options_(o)
        , period_(std::move(period)) {}

    QStringList made;     // files written, or "QUEUE" per print
    QString fallbackName; // the batch box, for reports that share a title

    void ShowReport(bool, const QString& caption, bool, bool) override {
        const auto report = session().CurrentReport;
        if (!report)
            throw Error(QStringLiteral("There is no report to write. Open the report again."));
        if (options_.print) {
            report->PrintReport(false);
            made << reportPrinter().printerName();
        } else {
            const QString file = target(caption);
            writeWhole(*report, file);
            made << file;
        }
        session().CurrentReport.reset();
    }
    void OpenProgressWindow() override {}
    void CloseProgressWindow() override {}

private:
    QString target(const QString& caption) {
        const QString ext = options_.format;
        // A report's file is named by its title and the period asked for.
        static const QRegularExpression datedTail(QStringLiteral("[:\\s]+\\d{2}/\\d{2}/\\d{4}$"));
        QString title = caption;
        title.remove(datedTail);
        QString base = safeFileName(title + QLatin1Char(' ') + period_);
        QString dir;
        if (options_.command == QLatin1String("report") && !options_.output.isEmpty() &&
            !QFileInfo(options_.output).isDir() && !options_.output.endsWith(QLatin1Char('/')))
            return options_.output;
        dir = options_.output.isEmpty() ? QDir::currentPath() : options_.output;
        QString file = QDir(dir).filePath(base + QLatin1Char('.') + ext);
        if (used_.contains(file) && !fallbackName.isEmpty())
            file = QDir(dir).filePath(safeFileName(fallbackName + QLatin1Char(' ') + period_) +
                                      QLatin1Char('.') + ext);
        for (int n = 2; used_.contains(file); ++n)
            file = QDir(dir).filePath(QStringLiteral("%1 (%2).%3").arg(base).arg(n).arg(ext));
        used_ << file;
        return file;
    }

    // The old file stays until the new one is whole.
    void writeWhole(engine::Report& report, const QString& file) {
        const QFileInfo info(file);
        if (!QDir().mkpath(info.absolutePath()))
            throw Error(
                QStringLiteral("The folder %1 cannot be created.").arg(info.absolutePath()));
        QTemporaryFile partial(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                               QStringLiteral(".XXXXXX"));
        if (!partial.open())
            throw Error(QStringLiteral("Cannot write in the folder %1: %2")
                            .arg(info.absolutePath(), partial.errorString()));
        partial.close();
        report.exportTo(partial.fileName(), exportFormat(options_.format));
        if (::rename(QFile::encodeName(partial.fileName()).constData(),
                     QFile::encodeName(file).constData()) != 0)
            throw Error(QStringLiteral("Cannot replace %1: %2").arg(file, qt_error_string(errno)));
        partial.setAutoRemove(false);
    }

    const Options& options_;
    QString period_;
    QSet<QString> used_;
};

// ------------------------------------------------------------------ progress

class Progress {
public:
    explicit Progress(int total)
        : total_(total)
        , terminal_(isatty(STDERR_FILENO) != 0) {}

    void start(int index, const QString& name) {
        clock_.start();
        if (terminal_) {
            const int width = 30;
            const int filled = total_ ? width * (index - 1) / total_ : 0;
            printErr(QStringLiteral("\r[%1%2] %3/%4 %5\x1b[K")
                         .arg(QString(filled, QLatin1Char('#')),
                              QString(width - filled, QLatin1Char(' ')))
                         .arg(index)
                         .arg(total_)
                         .arg(name));
        }
    }
    void done(int index, const QString& name, const QString& outcome) {
        if (terminal_)
            printErr(QStringLiteral("\r\x1b[K"));
        printErr(QStringLiteral("[%1/%2] %3: %4 (%5 s)\n")
                     .arg(index)
                     .arg(total_)
                     .arg(name, outcome)
                     .arg(double(clock_.elapsed()) / 1000.0, 0, 'f', 1));
    }

private:
    int total_;
    bool terminal_;
    QElapsedTimer clock_;
};

QString describe(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Error& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("an unknown failure");
    }
}

// ------------------------------------------------------------------ session

class Session {
public:
    explicit Session(const Options& o) {
        createSessionComponents(startup_);
        const ConnectionSettings settings = logOnSettings(o);
        startup_.user->signIn(settings);
        if (!startup_.user->encrypted() && isTcpHost(settings.host))
            printErr(QStringLiteral("Warning: the connection to %1 is not encrypted.\n")
                         .arg(settings.host));
        if (!startup_.user->freshnessWarning().isEmpty())
            printErr(QStringLiteral("Warning: %1\n").arg(startup_.user->freshnessWarning()));
        if (!prepareSession(startup_))
            throw Error(QStringLiteral("The patient search could not start."));
    }
    SqlConnection& connection() { return startup_.user->sqlConnection(); }

private:
    Startup startup_;
};

// ---------------------------------------------------------------- commands

struct BatchKind {
    const char* name;
    BatchWindow::Design (*design)();
    enum { Date, Month, Year } needs;
};

const BatchKind kBatches[] = {
    {"end-of-day", &endOfDayDesign, BatchKind::Date},
    {"before-eom", &beforeEomDesign, BatchKind::Month},
    {"after-eom", &afterEomDesign, BatchKind::Month},
    {"year-end", &yearEndDesign, BatchKind::Year},
};

const BatchKind& batchKind(const QString& name) {
    for (const BatchKind& b : kBatches)
        if (name == QLatin1String(b.name))
            return b;
    throw UsageError{
        QStringLiteral("Unknown batch \"%1\": end-of-day, before-eom, after-eom or year-end.")
            .arg(name)};
}

// The date the window's picker would hold, and the period the files are named by.
std::pair<QDate, QString> batchDate(const BatchKind& kind, const Options& o) {
    switch (kind.needs) {
    case BatchKind::Date:
        if (!o.date)
            throw UsageError{QStringLiteral("batch %1 needs --date MM/DD/YYYY.").arg(kind.name)};
        return {*o.date, o.date->toString(QStringLiteral("yyyy-MM-dd"))};
    case BatchKind::Month:
        if (!o.month)
            throw UsageError{QStringLiteral("batch %1 needs --month MM/YYYY.").arg(kind.name)};
        return {*o.month, o.month->toString(QStringLiteral("yyyy-MM"))};
    case BatchKind::Year:
    default: {
        if (!o.year)
            throw UsageError{QStringLiteral("batch %1 needs --year YYYY.").arg(kind.name)};
        // The window's picker shows the year only and keeps the server's month.
        const QDate today = QDate::currentDate();
        return {QDate(*o.year, today.month(), 1), QString::number(*o.year)};
    }
    }
}

// On a reporting server a batch reports on its day, month or year only
// once everything the live server recorded in it has arrived.
void requireBatchData(SqlConnection& connection, const BatchKind& kind, const QDate& picked) {
    const QDate end = kind.needs == BatchKind::Date ? picked.addDays(1)
                      : kind.needs == BatchKind::Month
                          ? QDate(picked.year(), picked.month(), 1).addMonths(1)
                          : QDate(picked.year() + 1, 1, 1);
    bool ok = false;
    const int wait = qEnvironmentVariableIntValue("PELMAR_DATA_WAIT", &ok);
    requireDataThrough(connection, end.startOfDay(), ok && wait >= 0 ? wait : 60);
}

int runBatch(const Options& o) {
    const BatchKind& kind = batchKind(o.batch);
    auto [picked, period] = batchDate(kind, o);
    Session signedIn(o);
    if (kind.needs == BatchKind::Year)
        picked = QDate(*o.year, session().ServerDate.date().month(), 1);
    requireBatchData(signedIn.connection(), kind, picked);
    const BatchWindow::Design design = kind.design();
    CommandRoutines routines(o, period);
    setReportRoutines(&routines);
    const BatchWindow::BatchRun run{picked, o.print};
    QList<const BatchWindow::Row*> rows;
    for (const BatchWindow::Row& row : design.rows)
        if (row.run)
            rows << &row;
    Progress progress(int(rows.size()));
    int failed = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const QString name =
            QString(design.boxes.value(rows[i]->box).caption).remove(QLatin1Char('&'));
        progress.start(i + 1, name);
        const qsizetype before = routines.made.size();
        routines.fallbackName = name;
        try {
            rows[i]->run(run);
            progress.done(i + 1, name, routines.made.mid(before).join(QStringLiteral(", ")));
        } catch (...) {
            ++failed;
            progress.done(i + 1, name,
                          QStringLiteral("FAILED: ") + describe(std::current_exception()));
        }
        session().CurrentReport.reset();
        QCoreApplication::processEvents();
    }
    setReportRoutines(nullptr);
    if (failed)
        printErr(QStringLiteral("%1 of %2 reports failed.\n").arg(failed).arg(rows.size()));
    return failed ? 1 : 0;
}

const MenuEntry* menuEntry(const QString& caption) {
    for (const MenuEntry& e : menuEntries())
        if (QString::fromLatin1(e.caption).simplified().compare(caption.simplified(),
                                                                Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

// The dialog's pickers: a date, a month or a year, by what they show.
QString pickerKind(const QDateEdit* edit) {
    const QString f = edit->displayFormat();
    if (f.contains(QLatin1String("dd")))
        return QStringLiteral("date");
    if (f.contains(QLatin1String("MM")))
        return QStringLiteral("month");
    return QStringLiteral("year");
}

QList<QDateEdit*> pickers(QWidget* dialog) {
    QList<QDateEdit*> out;
    for (QDateEdit* e : dialog->findChildren<QDateEdit*>())
        if (e->isVisibleTo(dialog) && e->isEnabled())
            out << e;
    return out;
}

ReportDialog* openDialog(const MenuEntry& entry) {
    const ShowDialog show = dialogOpener(entry);
    if (!show)
        throw Error(QStringLiteral("The report \"%1\" is not available in this version.")
                        .arg(QString::fromLatin1(entry.caption)));
    std::optional<QString> type;
    if (entry.reportType)
        type = QString::fromLatin1(entry.reportType);
    show(type);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<ReportDialog*>(w); d && d->isVisible())
            return d;
    throw Error(QStringLiteral("The window of \"%1\" did not open.")
                    .arg(QString::fromLatin1(entry.caption)));
}

QString valuesNeeded(ReportDialog* dialog) {
    const QList<QDateEdit*> edits = pickers(dialog);
    if (edits.size() >= 2)
        return QStringLiteral("--from DATE --to DATE");
    if (edits.size() == 1)
        return QStringLiteral("--%1 %2").arg(
            pickerKind(edits[0]), pickerKind(edits[0]) == QLatin1String("date")    ? "MM/DD/YYYY"
                                  : pickerKind(edits[0]) == QLatin1String("month") ? "MM/YYYY"
                                                                                   : "YYYY");
    return QStringLiteral("(no date)");
}

void closeDialogs() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<ReportDialog*>(w))
            w->close();
    QCoreApplication::processEvents();
}

int runList(const Options& o) {
    Session signedIn(o);
    for (const MenuEntry& e : menuEntries()) {
        QString needs;
        try {
            needs = valuesNeeded(openDialog(e));
        } catch (...) {
            needs = QStringLiteral("(not available: ") + describe(std::current_exception()) + ')';
        }
        closeDialogs();
        printOut(QStringLiteral("%1\t%2\n").arg(QString::fromLatin1(e.caption), needs));
    }
    for (const BatchKind& b : kBatches)
        printOut(QStringLiteral("batch %1\t--%2\n")
                     .arg(b.name, b.needs == BatchKind::Date    ? "date MM/DD/YYYY"
                                  : b.needs == BatchKind::Month ? "month MM/YYYY"
                                                                : "year YYYY"));
    return 0;
}

// Message boxes a dialog raises are read and closed, as no one is there to.
class MessageWatcher : public QObject {
public:
    QStringList messages;
    MessageWatcher() {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    messages << box->text();
                    box->done(QMessageBox::Ok);
                }
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

int runReport(const Options& o) {
    const MenuEntry* entry = menuEntry(o.caption);
    if (!entry)
        throw UsageError{
            QStringLiteral("No menu item is called \"%1\" (see list).").arg(o.caption)};
    Session signedIn(o);
    ReportDialog* dialog = openDialog(*entry);
    const QList<QDateEdit*> edits = pickers(dialog);
    QString period;
    if (edits.size() >= 2) {
        if (!o.from || !o.to)
            throw UsageError{QStringLiteral("\"%1\" needs --from DATE --to DATE.").arg(o.caption)};
        edits[0]->setDate(*o.from);
        edits[1]->setDate(*o.to);
        period = o.from->toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" to ") +
                 o.to->toString(QStringLiteral("yyyy-MM-dd"));
    } else if (edits.size() == 1) {
        const QString kind = pickerKind(edits[0]);
        QDate value;
        if (kind == QLatin1String("date") && o.date)
            value = *o.date, period = o.date->toString(QStringLiteral("yyyy-MM-dd"));
        else if (kind == QLatin1String("month") && o.month)
            value = *o.month, period = o.month->toString(QStringLiteral("yyyy-MM"));
        else if (kind == QLatin1String("year") && o.year)
            value = QDate(*o.year, edits[0]->date().month(), 1), period = QString::number(*o.year);
        else
            throw UsageError{
                QStringLiteral("\"%1\" needs %2.").arg(o.caption, valuesNeeded(dialog))};
        if (value > edits[0]->maximumDate() || value < edits[0]->minimumDate())
            throw UsageError{QStringLiteral("%1 is outside what \"%2\" accepts.")
                                 .arg(value.toString(QStringLiteral("MM/dd/yyyy")), o.caption)};
        edits[0]->setDate(value);
    }
    QPushButton* run = nullptr;
    for (const char* text : {"&View", "&OK", "&Print"})
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (!run && b->text().trimmed() == QLatin1String(text) && b->isEnabled())
                run = b;
    if (!run)
        throw Error(QStringLiteral("\"%1\" has nothing to run.").arg(o.caption));

    CommandRoutines routines(o, period);
    setReportRoutines(&routines);
    MessageWatcher watcher;
    Progress progress(1);
    progress.start(1, o.caption);
    run->click();
    QCoreApplication::processEvents();
    setReportRoutines(nullptr);
    closeDialogs();
    if (!watcher.messages.isEmpty() || routines.made.isEmpty()) {
        progress.done(1, o.caption,
                      QStringLiteral("FAILED: ") +
                          (watcher.messages.isEmpty()
                               ? QStringLiteral("no report was made")
                               : watcher.messages.join(QStringLiteral(" / "))));
        return 1;
    }
    progress.done(1, o.caption, routines.made.join(QStringLiteral(", ")));
    return 0;
}

} // namespace

// Qt's notes about the missing screen mean nothing to a scheduled run; its
// warnings are kept for PELMAR_VERBOSE=1.
static void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg ||
        (type == QtWarningMsg && !qEnvironmentVariableIsSet("PELMAR_VERBOSE")))
        return;
    printErr(message + QLatin1Char('\n'));
}

bool isCommand(int argc, char* argv[]) {
    if (argc < 2)
        return false;
    const QByteArray first(argv[1]);
    return first == "batch" || first == "report" || first == "list";
}

void quietQtMessages() {
    qInstallMessageHandler(quietHandler);
}

int runCommand(const QStringList& arguments) {
    try {
        const Options o = parse(arguments);
        if (o.print) {
            QPrinter& printer = reportPrinter();
            if (!o.queue.isEmpty()) {
                if (!QPrinterInfo::availablePrinterNames().contains(o.queue))
                    throw Error(QStringLiteral("There is no printer queue \"%1\" (queues: %2).")
                                    .arg(o.queue, QPrinterInfo::availablePrinterNames().join(
                                                      QStringLiteral(", "))));
                printer.setPrinterName(o.queue);
            }
        }
        if (o.command == QLatin1String("batch"))
            return runBatch(o);
        if (o.command == QLatin1String("report"))
            return runReport(o);
        return runList(o);
    } catch (const UsageError& e) {
        printErr(e.message + QLatin1Char('\n') + QString::fromLatin1(kUsage));
        return 2;
    } catch (const Error& e) {
        printErr(QStringLiteral("pelmar-reports: ") + e.description() + QLatin1Char('\n'));
        return 1;
    } catch (const std::exception& e) {
        printErr(QStringLiteral("pelmar-reports: ") + QString::fromUtf8(e.what()) +
                 QLatin1Char('\n'));
        return 1;
    }
}

} // namespace pelmar::cli
