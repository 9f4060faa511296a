/*
 * Parses the pelmar-reports command line and either runs one of its commands (batch, report, list)
 * without a window, or returns the server and database the window's sign-in should show.
 * runWithoutWindow is the entry point. Help and version print and return at once. A command word
 * goes through parse into runParsedCommand, which starts an offscreen GUI application, picks the
 * printer and runs the command. Any other arguments become WindowOptions, or nullopt so the caller
 * opens the window. A command signs in through Session and installs CommandRoutines, so every
 * report the dialogs' code would show is written to a file or printed; each report runs through
 * runReport, which reruns it from the start when the connection breaks. UsageError ends the run
 * with code 2 and the usage text, Error with 1.
 */
#include "cli/Command.h"

#include "dialogs/BatchWindow.h"
#include "dialogs/daily/FrmEndOfDay.h"
#include "dialogs/monthly/FrmReportAfterEOM.h"
#include "dialogs/monthly/FrmReportBeforeEOM.h"
#include "dialogs/monthly/FrmReportYearEnd.h"
#include "engine/Report.h"
#include "platform/Error.h"
#include "platform/SessionContext.h"
#include "platform/lookup/CodeSearch.h"
#include "platform/lookup/PatientSearch.h"
#include "platform/sql/ConnectionOptions.h"
#include "platform/sql/SqlConnection.h"
#include "platform/user/DataFreshness.h"
#include "platform/user/UserSession.h"
#include "reporting/ReportPrinter.h"
#include "reporting/ReportRoutines.h"
#include "reporting/WholeRun.h"
#include "shell/Dispatcher.h"
#include "shell/ReportDialogs.h"
#include "startup/Main.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <cstdio>
#include <functional>
#include <pwd.h>
#include <unistd.h>

namespace pelmar::cli {
namespace {

// Printed to stdout for --help, -h or help, and to stderr after every usage error and when no
// display is found.
const char* const kUsage =
    "Usage:\n"
    "  pelmar-reports [--server HOST[:PORT]] [--database NAME]\n"
    "                        the window, with the sign-in's server and database\n"
    "                        filled in (needs a display)\n"
    "  pelmar-reports batch end-of-day --date MM/DD/YYYY [output] [log-on]\n"
    "  pelmar-reports batch before-eom --month MM/YYYY [output] [log-on]\n"
    "  pelmar-reports batch after-eom --month MM/YYYY [output] [log-on]\n"
    "  pelmar-reports batch year-end --year YYYY [output] [log-on]\n"
    "  pelmar-reports report \"<menu caption>\" [--date D | --month M | --year Y |\n"
    "                        --from D --to D] [output] [log-on]\n"
    "  pelmar-reports list [log-on]\n"
    "                        the menu reports and the value each takes\n"
    "  pelmar-reports --help | --version\n"
    "Dates: from 01/01/1900 to the server's date.  --to is a date only as the end\n"
    "        of a report's period; anywhere else a date there is a mistake.\n"
    "Output: --to DIR (batch; made if missing) or --output FILE (report; --to FILE\n"
    "        works too), --format pdf|xls|xlsx|csv (default pdf), or\n"
    "        --print [QUEUE] [--paper A4|A3|A5|Letter|Legal] [--copies N]\n"
    "        [--sides one|two] (two: turned like a book).\n"
    "Log-on: --server HOST[:PORT] --database NAME --user NAME; otherwise PGHOST,\n"
    "        PGPORT, PGDATABASE, PGUSER.  The password comes from ~/.pgpass or the\n"
    "        file PGPASSFILE names, never from the command line.\n"
    "Exit:   0 every report made, 1 a report failed (the others are still made),\n"
    "        2 bad usage (nothing is run).\n";

// Lower bound for --date, --from, --to, --month and --year, checked in parse; the upper bound is
// the server's date, known only after sign-in and checked by checkNotAfter.
const QDate kEarliest(1900, 1, 1);

// Thrown for a bad command line or value, even after sign-in (checkNotAfter, menuValues);
// runWithoutWindow turns it into exit code 2 followed by the usage text, where Error gives 1.
struct UsageError {
    QString message;
};

// Flushed after every write, so a redrawn progress bar shows at once and the messages keep their
// order with what printOut writes.
void printErr(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

void printOut(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

// Everything parse reads; an optional stays empty when its option was not given, which
// refuseOthers, batchDate and menuValues test. Later occurrences of an option overwrite earlier
// ones.
struct Options {
    QString command;
    QString batch;
    QString caption;
    // from and to serve only a report's period; to is set only when --to's value is date-shaped on
    // the report command.
    std::optional<QDate> date, from, to;
    std::optional<QDate> month; // first of the month
    std::optional<int> year;
    QString output;
    // Lower-cased and checked against the four formats in parse; with --print it must stay pdf.
    QString format = QStringLiteral("pdf");
    bool print = false;
    // Empty means the queue reportPrinter() already names; set only by a word right after --print.
    QString queue;
    // Unset unless --paper is given, and parse refuses it without --print; the same holds for
    // sides and for copies other than 1.
    std::optional<QPageSize::PageSizeId> paper;
    int copies = 1;
    std::optional<QPrinter::DuplexMode> sides;
    QString server, database, user;
};

// Strict MM/dd/yyyy; a date that does not exist or cannot be read, or one before 1900, is refused
// with the option's name in the message.
QDate parseDate(const QString& option, const QString& text) {
    const QDate d = QDate::fromString(text, QStringLiteral("MM/dd/yyyy"));
    if (!d.isValid())
        throw UsageError{
            QStringLiteral("%1 takes a date as MM/DD/YYYY, not \"%2\".").arg(option, text)};
    if (d < kEarliest)
        throw UsageError{QStringLiteral("%1 %2 is before 01/01/1900.").arg(option, text)};
    return d;
}

bool isDateShaped(const QString& text) {
    // A loose shape: one or two digits, one or two, then two to four, with an optional trailing
    // slash, so "11/16/2026" and "1/2/26/" both match. A leading "./" fails the anchor, which is
    // how the error message in outputPath lets a folder of that name through.
    static const QRegularExpression dateShaped(QStringLiteral("^\\d{1,2}/\\d{1,2}/\\d{2,4}/?$"));
    return dateShaped.match(text).hasMatch();
}

// Where a folder or file is expected, a date is a slip (--to 11/16/2026 on
// a batch), not a wish for the folders 11/16/2026/.
QString outputPath(const QString& option, const QString& text) {
    // Catches both --to on a batch and --output with a date, so a date never silently creates
    // nested folders.
    if (isDateShaped(text))
        throw UsageError{QStringLiteral("%1 %2 is a date where a folder or file is expected; "
                                        "dates go with --date, --month, --year or --from and "
                                        "--to of a report's period. A folder of that name is "
                                        "written ./%2.")
                             .arg(option, text)};
    return text;
}

// The enum value held as an int, so one choose serves both QPageSize and QPrinter enums; callers
// cast it back.
struct Choice {
    const char* name;
    int value;
};

// A value from a fixed list, named in any case.
int choose(const QString& option, const QString& text, std::initializer_list<Choice> choices) {
    // Names are collected while searching, so when nothing matches, the error lists every allowed
    // value; "letter" matches "Letter".
    QStringList names;
    for (const Choice& c : choices) {
        if (text.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return c.value;
        names << QString::fromLatin1(c.name);
    }
    throw UsageError{QStringLiteral("%1 is one of %2, not \"%3\".")
                         .arg(option, names.join(QStringLiteral(", ")), text)};
}

// arguments[0] is the program and the next word the command; options may come in any order, and
// words without a leading dash are positional. The command's own positional rules and the
// cross-checks between options run after the loop.
Options parse(const QStringList& arguments) {
    Options o;
    QStringList args = arguments.mid(1);
    if (args.isEmpty())
        throw UsageError{QStringLiteral("No command given.")};
    o.command = args.takeFirst();
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        // Advances i past the value, so the loop does not read it again as an option; throws when
        // the option is the last word.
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
            // A date ends a report's period; anything else is where the output goes.
            const QString v = value();
            // On report, "--to 01/31/2024" ends the period; "--to out/" or any non-date is the
            // output. On a batch, a date goes to outputPath and is refused, as is "01/31/2024/" on
            // either command.
            if (o.command == QLatin1String("report") && isDateShaped(v) &&
                !v.endsWith(QLatin1Char('/')))
                o.to = parseDate(a, v);
            else
                o.output = outputPath(a, v);
        } else if (a == QLatin1String("--output") || a == QLatin1String("-o")) {
            o.output = outputPath(a, value());
        } else if (a == QLatin1String("--month")) {
            const QString v = value();
            // "03/2024" becomes "01/03/2024" read as day/month/year, giving 1 March 2024, so
            // o.month always holds the first of its month.
            const QDate d =
                QDate::fromString(QStringLiteral("01/") + v, QStringLiteral("dd/MM/yyyy"));
            if (!d.isValid() || d < kEarliest)
                throw UsageError{
                    QStringLiteral("--month takes MM/YYYY from 1900, not \"%1\".").arg(v)};
            o.month = d;
        } else if (a == QLatin1String("--year")) {
            const QString v = value();
            bool ok = false;
            const int y = v.toInt(&ok);
            // The length test refuses forms toInt would take, such as "02024"; with four digits
            // and the 1900 floor the year lies in 1900..9999.
            if (!ok || v.size() != 4 || y < kEarliest.year())
                throw UsageError{QStringLiteral("--year takes YYYY from 1900, not \"%1\".").arg(v)};
            o.year = y;
        } else if (a == QLatin1String("--format")) {
            // Lower-cased before the check, so "PDF" is accepted and stored as "pdf"; exportFormat
            // relies on that.
            o.format = value().toLower();
            static const QStringList formats{"pdf", "xls", "xlsx", "csv"};
            if (!formats.contains(o.format))
                throw UsageError{
                    QStringLiteral("--format is pdf, xls, xlsx or csv, not \"%1\".").arg(o.format)};
        } else if (a == QLatin1String("--print")) {
            o.print = true;
            // The next word is taken as the queue whenever it does not start with "--", so a
            // caption or batch name written right after --print becomes the queue name instead.
            if (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1String("--")))
                o.queue = args[++i];
        } else if (a == QLatin1String("--paper")) {
            // choose returns the matching enum value as an int; the cast restores the page size
            // id.
            o.paper = QPageSize::PageSizeId(choose(a, value(),
                                                   {{"A4", QPageSize::A4},
                                                    {"A3", QPageSize::A3},
                                                    {"A5", QPageSize::A5},
                                                    {"Letter", QPageSize::Letter},
                                                    {"Legal", QPageSize::Legal}}));
        } else if (a == QLatin1String("--copies")) {
            const QString v = value();
            bool ok = false;
            o.copies = v.toInt(&ok);
            // Anything that is not a whole number from 1 to 99 is refused; the value reaches
            // PrintReport unchanged.
            if (!ok || o.copies < 1 || o.copies > 99)
                throw UsageError{
                    QStringLiteral("--copies takes a number from 1 to 99, not \"%1\".").arg(v)};
        } else if (a == QLatin1String("--sides")) {
            // "two" asks for DuplexAuto; choosePrinter later refuses it on a queue that reports no
            // two-sided mode.
            o.sides = QPrinter::DuplexMode(
                choose(a, value(), {{"one", QPrinter::DuplexNone}, {"two", QPrinter::DuplexAuto}}));
        } else if (a == QLatin1String("--server")) {
            o.server = value();
        } else if (a == QLatin1String("--database")) {
            o.database = value();
        } else if (a == QLatin1String("--user")) {
            o.user = value();
        } else if (a == QLatin1String("--password") || a.startsWith(QLatin1String("--password="))) {
            // Both "--password X" and "--password=X" are refused before the value is read, so it
            // is never stored.
            throw UsageError{QStringLiteral(
                "A password is never taken from the command line, where others can read it. "
                "Put it in ~/.pgpass (or the file PGPASSFILE names), mode 0600.")};
        } else if (a.startsWith(QLatin1String("-"))) {
            throw UsageError{QStringLiteral("Unknown option %1.").arg(a)};
        } else {
            positional << a;
        }
    }
    // Only batch, report and list are accepted; each takes its exact number of positional words.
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
    // --print sends the engine's PDF to a queue, so any other format, an output path, or paper,
    // copies or sides without --print is a mistake, not an option to ignore.
    if (o.print && o.format != QLatin1String("pdf"))
        throw UsageError{QStringLiteral("--print and --format do not go together.")};
    if (o.print && !o.output.isEmpty())
        throw UsageError{
            QStringLiteral("--print and an output file or folder do not go together.")};
    if (!o.print && (o.paper || o.sides || o.copies != 1))
        throw UsageError{QStringLiteral("--paper, --copies and --sides go with --print.")};
    return o;
}

// ------------------------------------------------------------------ log-on

QString osUser() {
    // The effective user's name from the password database; USER only when that lookup finds
    // nothing.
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
    // --server HOST:PORT sets the port itself; a bare HOST still takes PGPORT when it is set.
    if (!o.server.isEmpty()) {
        UserSession::parseServer(o.server, &s.host, &s.port, &s.ports);
        if (!o.server.contains(QLatin1Char(':')) && qEnvironmentVariableIsSet("PGPORT"))
            takePgPort();
    } else {
        s.host = qEnvironmentVariable("PGHOST");
        if (qEnvironmentVariableIsSet("PGPORT"))
            takePgPort();
    }
    // --user, then PGUSER even when set empty, then the OS user; the database defaults the same
    // way and finally to the user's name.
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
    // Slashes, backslashes, colons, wildcard and quote characters and control characters become
    // '-', then simplified trims and collapses whitespace: "Charges: A/B  Dept" becomes "Charges-
    // A-B Dept".
    static const QRegularExpression unsafe(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]"));
    name.replace(unsafe, QStringLiteral("-"));
    return name.simplified();
}

// parse limits format to four values, so anything not xls, xlsx or csv is pdf.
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
    // Holds the Options by reference; runBatch and runReport keep both alive together and unset
    // the routines before returning.
    CommandRoutines(const Options& o, QString period)
        : options_(o)
        , period_(std::move(period)) {}

    // Grows in the order reports finish; runReport marks its size before each try so a given-up
    // try's entries can be cut off.
    QStringList made;     // files written, or "QUEUE job N" per print
    // Set per batch row before it runs; used only when a title's file name is already taken in
    // this run.
    QString fallbackName; // the batch box, for reports that share a title

    // Called where the window would show the finished report; the flags are ignored. The report is
    // printed or exported, recorded in made, then CurrentReport is cleared, so a later call
    // without a new report throws.
    void ShowReport(bool, const QString& caption, bool, bool) override {
        const auto report = session().CurrentReport;
        if (!report)
            throw Error(QStringLiteral("There is no report to write. Open the report again."));
        // Nothing made from two servers' data goes out.
        refuseIfServerChanged();
        if (options_.print) {
            // Copies go with the job; the queue name and the job's number become the entry shown
            // on the progress line.
            report->PrintReport(false, options_.copies);
            notePrinted();
            made << QStringLiteral("%1 job %2")
                        .arg(reportPrinter().printerName())
                        .arg(report->lastPrintJob());
        } else {
            const QString file = target(caption);
            writeWhole(*report, file);
            made << file;
        }
        session().CurrentReport.reset();
    }
    void OpenProgressWindow() override {}
    void CloseProgressWindow() override {}

    // An attempt given up: its files go, and their names are free again.
    void forgetSince(qsizetype before) {
        for (const QString& file : made.mid(before)) {
            if (used_.remove(file))
                QFile::remove(file);
        }
        made.resize(before);
    }

private:
    // A report run with --output naming a file writes there as given. Otherwise "Charges by
    // Department: 03/15/2024" with period "2024-03-15" becomes "Charges by Department
    // 2024-03-15.pdf" in the output folder or the current one.
    QString target(const QString& caption) {
        const QString ext = options_.format;
        // A report's file is named by its title and the period asked for.
        static const QRegularExpression datedTail(QStringLiteral("[:\\s]+\\d{2}/\\d{2}/\\d{4}$"));
        QString title = caption;
        title.remove(datedTail);
        QString base = safeFileName(title + QLatin1Char(' ') + period_);
        QString dir;
        // The same file-or-folder rule as prepareOutputFolder: report command, output given, not
        // an existing folder and no trailing slash.
        if (options_.command == QLatin1String("report") && !options_.output.isEmpty() &&
            !QFileInfo(options_.output).isDir() && !options_.output.endsWith(QLatin1Char('/')))
            return options_.output;
        dir = options_.output.isEmpty() ? QDir::currentPath() : options_.output;
        QString file = QDir(dir).filePath(base + QLatin1Char('.') + ext);
        // A second report with the same title in a batch takes the batch box's name; if that is
        // also taken, the title gets " (2)", " (3)" and so on.
        if (used_.contains(file) && !fallbackName.isEmpty())
            file = QDir(dir).filePath(safeFileName(fallbackName + QLatin1Char(' ') + period_) +
                                      QLatin1Char('.') + ext);
        for (int n = 2; used_.contains(file); ++n)
            file = QDir(dir).filePath(QStringLiteral("%1 (%2).%3").arg(base).arg(n).arg(ext));
        used_ << file;
        return file;
    }

    // The export keeps the old file until the new one is whole, refuses a
    // target that is not a regular file, and leaves nothing behind.
    void writeWhole(engine::Report& report, const QString& file) {
        const QFileInfo info(file);
        // mkpath also succeeds on a folder that exists, so this costs nothing after
        // prepareOutputFolder made it.
        if (!QDir().mkpath(info.absolutePath()))
            throw Error(
                QStringLiteral("The folder %1 cannot be created.").arg(info.absolutePath()));
        report.exportTo(file, exportFormat(options_.format));
    }

    const Options& options_;
    QString period_;
    // Every path target returned in this run, the file named by --output excepted; forgetSince
    // frees entries again.
    QSet<QString> used_;
};

// The folder the files go to, made if missing and tried for writing, once
// before anything runs: otherwise every report of a batch fails in turn.
void prepareOutputFolder(const Options& o) {
    // A print writes no file, so no folder is needed.
    if (o.print)
        return;
    QString dir = o.output.isEmpty() ? QDir::currentPath() : o.output;
    if (o.command == QLatin1String("report") && !o.output.isEmpty() &&
        !QFileInfo(o.output).isDir() && !o.output.endsWith(QLatin1Char('/')))
        dir = QFileInfo(o.output).absolutePath();
    if (!QDir().mkpath(dir))
        throw Error(QStringLiteral("The output folder %1 cannot be created; nothing was made.")
                        .arg(QDir(dir).absolutePath()));
    // The probe file is created to prove the folder is writable and removed when it goes out of
    // scope, leaving nothing behind.
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".pelmar-reports.XXXXXX")));
    if (!probe.open())
        throw Error(QStringLiteral("Cannot write in the output folder %1 (%2); nothing was made.")
                        .arg(QDir(dir).absolutePath(), probe.errorString()));
}

// Nothing after the server's date: the windows offer none.
void checkNotAfter(const QDate& date, const QDate& latest, const QString& asked) {
    // asked is the option as the user wrote it, so the message quotes their own words.
    if (date > latest)
        throw UsageError{QStringLiteral("%1 is after the server's date, %2.")
                             .arg(asked, latest.toString(QStringLiteral("MM/dd/yyyy")))};
}

// A value the report or batch does not take is a slip, not something to ignore.
void refuseOthers(const Options& o, const QString& what, const QString& takes) {
    // takes is the text from valuesNeeded or the batch's option; each given option's first word
    // must occur in it. Matching is case-sensitive, so "--from DATE --to DATE" takes --from and
    // --to but not --date.
    const struct {
        bool given;
        const char* option;
    } values[] = {{o.date.has_value(), "--date"},
                  {o.month.has_value(), "--month"},
                  {o.year.has_value(), "--year"},
                  {o.from.has_value(), "--from"},
                  {o.to.has_value(), "--to DATE"}};
    for (const auto& v : values)
        if (v.given && !takes.contains(QString::fromLatin1(v.option).section(' ', 0, 0)))
            throw UsageError{
                QStringLiteral("%1 takes %2, not %3.").arg(what, takes, QLatin1String(v.option))};
}

// ------------------------------------------------------------------ progress

class Progress {
public:
    // The bar is drawn only when stderr is a terminal; done's lines are written either way, so
    // logs of scheduled runs get one line per report.
    explicit Progress(int total)
        : total_(total)
        , terminal_(isatty(STDERR_FILENO) != 0) {}

    void start(int index, const QString& name) {
        clock_.start();
        if (terminal_) {
            const int width = 30;
            // Reports finished before this one, out of 30 columns: the third of ten shows 30*2/10
            // = 6 marks; a total of 0 draws an empty bar.
            const int filled = total_ ? width * (index - 1) / total_ : 0;
            // \r returns to the line start and \x1b[K clears the rest, so a shorter name leaves
            // none of the previous one behind.
            printErr(QStringLiteral("\r[%1%2] %3/%4 %5\x1b[K")
                         .arg(QString(filled, QLatin1Char('#')),
                              QString(width - filled, QLatin1Char(' ')))
                         .arg(index)
                         .arg(total_)
                         .arg(name));
        }
    }
    // The time is measured from the matching start, shown in seconds to one decimal.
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

// Rethrowing recovers the type: Error gives its description, std::exception its what(), anything
// else a fixed phrase.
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
    // Signs in with the command line's settings; the two warnings go to stderr and do not stop the
    // run, while a failed prepareSession does.
    explicit Session(const Options& o) {
        createSessionComponents(startup_);
        const ConnectionSettings settings = logOnSettings(o);
        startup_.user->signIn(settings);
        if (startup_.user->unencryptedOverNetwork())
            printErr(QStringLiteral("Warning: the connection to %1 is not encrypted.\n")
                         .arg(startup_.user->reachedServer()));
        if (!startup_.user->freshnessWarning().isEmpty())
            printErr(QStringLiteral("Warning: %1\n").arg(startup_.user->freshnessWarning()));
        if (!prepareSession(startup_))
            throw Error(QStringLiteral("The patient search could not start."));
    }
    SqlConnection& connection() { return startup_.user->sqlConnection(); }
    // Finds out whether the server is still there: a server stopped under a
    // report's reads is noticed here, and the connection moves on.
    void touchServer() {
        // Only the query's effect on the connection matters; its failure is swallowed so the
        // report's own failure is the one reported.
        try {
            connection().query(QStringLiteral("SELECT 1"));
        } catch (const Error&) {
        }
    }

private:
    Startup startup_;
};

// ---------------------------------------------------------------- commands

struct BatchKind {
    // design builds the batch window's rows; needs says which of --date, --month or --year the
    // batch takes.
    const char* name;
    BatchWindow::Design (*design)();
    enum { Date, Month, Year } needs;
};

// The order list prints them in; batchKind searches it by exact, case-sensitive name.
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
    // Date gives "yyyy-MM-dd", Month the first of the month with "yyyy-MM", Year only the year;
    // the year's month here comes from the local clock and runBatch replaces it with the server's.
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

// Runs one report whole (pelmar::runWhole, as the windows do): when a
// connection broke and was opened again meanwhile, the report starts again
// from the beginning, its files of that try removed, after `ready` says the
// next server can take it.  Returns the failure, empty when the report was
// made.
QString runReport(Session& signedIn, CommandRoutines& routines, const std::function<void()>& run,
                  const std::function<void()>& ready) {
    // Captured by reference and reset at the start of each try, so forgetSince drops only the last
    // try's files. The first hook drops them; the second announces the rerun and calls ready.
    qsizetype before = routines.made.size();
    const WholeRunHooks hooks{
        [&] { routines.forgetSince(before); },
        [&] {
            printErr(QStringLiteral("The connection to the server broke while the report ran; "
                                    "running it again from the start.\n"));
            ready();
        }};
    QString failure;
    try {
        runWhole(
            [&] {
                before = routines.made.size();
                // Everything the command runs makes a report, so a try cut
                // off anywhere, even in its recompute, is worth another.
                noteReportOpened();
                // Clears the current report whether run returns or throws, so a failed try leaves
                // none for the next.
                const auto forget = qScopeGuard([] { session().CurrentReport.reset(); });
                try {
                    run();
                } catch (...) {
                    // A server stopped under the reads is noticed here, and
                    // the connection moves on to the next.
                    signedIn.touchServer();
                    // Rethrown unchanged so runWhole sees the failure and decides whether to run
                    // again.
                    throw;
                }
            },
            hooks);
    } catch (...) {
        // Any failure becomes text; an empty string means the report was made.
        failure = describe(std::current_exception());
    }
    return failure;
}

// On a reporting server a batch reports on its day, month or year only
// once everything the live server recorded in it has arrived.
void requireBatchData(SqlConnection& connection, const BatchKind& kind, const QDate& picked) {
    // The end is exclusive: the day after the date, the first of the next month, or January 1 of
    // the next year; month 03/2024 gives 04/01/2024 at midnight.
    const QDate end = kind.needs == BatchKind::Date ? picked.addDays(1)
                      : kind.needs == BatchKind::Month
                          ? QDate(picked.year(), picked.month(), 1).addMonths(1)
                          : QDate(picked.year() + 1, 1, 1);
    bool ok = false;
    // PELMAR_DATA_WAIT when it is a number from 0 up, else 60, passed as requireDataThrough's
    // wait.
    const int wait = qEnvironmentVariableIntValue("PELMAR_DATA_WAIT", &ok);
    requireDataThrough(connection, end.startOfDay(), ok && wait >= 0 ? wait : 60);
}

// Usage checks and the folder probe come before sign-in, so a bad command or folder does nothing
// on the server. Reports run one after another; a failure is counted and the next runs, and any
// failure gives exit code 1.
int runBatch(const Options& o) {
    const BatchKind& kind = batchKind(o.batch);
    auto [picked, period] = batchDate(kind, o);
    refuseOthers(o, QStringLiteral("batch %1").arg(kind.name),
                 kind.needs == BatchKind::Date    ? QStringLiteral("--date")
                 : kind.needs == BatchKind::Month ? QStringLiteral("--month")
                                                  : QStringLiteral("--year"));
    prepareOutputFolder(o);
    Session signedIn(o);
    checkNotAfter(picked, session().ServerDate.date(),
                  kind.needs == BatchKind::Date
                      ? QStringLiteral("--date ") + o.date->toString(QStringLiteral("MM/dd/yyyy"))
                  : kind.needs == BatchKind::Month
                      ? QStringLiteral("--month ") + o.month->toString(QStringLiteral("MM/yyyy"))
                      : QStringLiteral("--year %1").arg(*o.year));
    // The picker keeps the server's month, replacing the local month batchDate used.
    if (kind.needs == BatchKind::Year)
        picked = QDate(*o.year, session().ServerDate.date().month(), 1);
    requireBatchData(signedIn.connection(), kind, picked);
    const BatchWindow::Design design = kind.design();
    CommandRoutines routines(o, period);
    setReportRoutines(&routines);
    // The same date and print choice go to every row of the batch.
    const BatchWindow::BatchRun run{picked, o.print};
    QList<const BatchWindow::Row*> rows;
    // Only rows with a run function are made; the progress total counts just those.
    for (const BatchWindow::Row& row : design.rows)
        if (row.run)
            rows << &row;
    Progress progress(int(rows.size()));
    int failed = 0;
    for (int i = 0; i < rows.size(); ++i) {
        // '&' marks a keyboard shortcut in the box caption and is dropped from the shown name.
        const QString name =
            QString(design.boxes.value(rows[i]->box).caption).remove(QLatin1Char('&'));
        progress.start(i + 1, name);
        // Marks where this row's files begin, for its progress line.
        const qsizetype before = routines.made.size();
        routines.fallbackName = name;
        const QString failure = runReport(
            signedIn, routines, [&] { rows[i]->run(run); },
            [&] { requireBatchData(signedIn.connection(), kind, picked); });
        if (failure.isEmpty()) {
            progress.done(i + 1, name, routines.made.mid(before).join(QStringLiteral(", ")));
        } else {
            ++failed;
            progress.done(i + 1, name, QStringLiteral("FAILED: ") + failure);
        }
        // Lets events the report queued be handled before the next report starts.
        QCoreApplication::processEvents();
    }
    // Unset before routines goes out of scope at return.
    setReportRoutines(nullptr);
    if (failed)
        printErr(QStringLiteral("%1 of %2 reports failed.\n").arg(failed).arg(rows.size()));
    return failed ? 1 : 0;
}

// Matches ignoring case and runs of whitespace: "charges  by department" finds "Charges by
// Department". Returns null when nothing matches.
const MenuEntry* menuEntry(const QString& caption) {
    for (const MenuEntry& e : menuEntries())
        if (QString::fromLatin1(e.caption).simplified().compare(caption.simplified(),
                                                                Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

// The text serves the list, the missing-value error and refuseOthers' accepted options alike.
QString valuesNeeded(MenuValues needs) {
    switch (needs) {
    case MenuValues::Date:
        return QStringLiteral("--date MM/DD/YYYY");
    case MenuValues::Month:
        return QStringLiteral("--month MM/YYYY");
    case MenuValues::Year:
        return QStringLiteral("--year YYYY");
    case MenuValues::Period:
    default:
        return QStringLiteral("--from DATE --to DATE");
    }
}

// Entries with no MenuRun are left out: they are the ones runReport refuses.
int runList(const Options& o) {
    Session signedIn(o);
    for (const MenuEntry& e : menuEntries())
        if (const MenuRun* run = menuRun(e))
            printOut(QStringLiteral("%1\t%2\n")
                         .arg(QString::fromLatin1(e.caption), valuesNeeded(run->needs)));
    for (const BatchKind& b : kBatches)
        printOut(QStringLiteral("batch %1\t--%2\n")
                     .arg(b.name, b.needs == BatchKind::Date    ? "date MM/DD/YYYY"
                                  : b.needs == BatchKind::Month ? "month MM/YYYY"
                                                                : "year YYYY"));
    return 0;
}

// The values the report's window would hold, and the period its file is named by.
std::pair<MenuRunValues, QString> menuValues(const MenuEntry& entry, MenuValues needs,
                                             const Options& o) {
    // Only the field the report needs is filled; period names the file and matches the format
    // batchDate uses.
    MenuRunValues v;
    if (entry.reportType)
        v.reportType = QString::fromLatin1(entry.reportType);
    const QString caption = QString::fromLatin1(entry.caption);
    const auto missing = [&] {
        return UsageError{QStringLiteral("\"%1\" needs %2.").arg(caption, valuesNeeded(needs))};
    };
    switch (needs) {
    case MenuValues::Date:
        if (!o.date)
            throw missing();
        v.date = *o.date;
        return {v, o.date->toString(QStringLiteral("yyyy-MM-dd"))};
    case MenuValues::Month:
        if (!o.month)
            throw missing();
        v.date = *o.month;
        return {v, o.month->toString(QStringLiteral("yyyy-MM"))};
    case MenuValues::Year:
        if (!o.year)
            throw missing();
        v.date = QDate(*o.year, 1, 1); // in the server's month once signed in
        return {v, QString::number(*o.year)};
    case MenuValues::Period:
    default:
        if (!o.from || !o.to)
            throw missing();
        // The order of from and to was checked before this is called.
        v.start = *o.from;
        v.end = *o.to;
        return {v, o.from->toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" to ") +
                       o.to->toString(QStringLiteral("yyyy-MM-dd"))};
    }
}

// Caption, runnability, values and period order are checked before the output folder is probed and
// before sign-in; only the server's date needs the session.
int runReport(const Options& o) {
    const MenuEntry* entry = menuEntry(o.caption);
    if (!entry)
        throw UsageError{
            QStringLiteral("No menu item is called \"%1\" (see list).").arg(o.caption)};
    const MenuRun* run = menuRun(*entry);
    if (!run)
        throw UsageError{QStringLiteral("\"%1\" cannot be run from the command (see list): its "
                                        "window keeps a list, or needs a choice made in it.")
                             .arg(o.caption)};
    refuseOthers(o, QStringLiteral("\"%1\"").arg(o.caption), valuesNeeded(run->needs));
    if (run->needs == MenuValues::Period && o.from && o.to && *o.from > *o.to)
        throw UsageError{QStringLiteral("The period ends before it starts.")};
    auto [values, period] = menuValues(*entry, run->needs, o);
    prepareOutputFolder(o);
    Session signedIn(o);
    const QDate latest = session().ServerDate.date();
    // The window's picker shows the year only and keeps the server's month.
    if (run->needs == MenuValues::Year)
        values.date = QDate(*o.year, latest.month(), 1);
    // A period checks only its end against the server's date; the start is already known to be no
    // later than the end.
    if (run->needs == MenuValues::Period)
        checkNotAfter(values.end, latest,
                      QStringLiteral("--to ") + o.to->toString(QStringLiteral("MM/dd/yyyy")));
    else
        checkNotAfter(
            values.date, latest,
            run->needs == MenuValues::Date
                ? QStringLiteral("--date ") + o.date->toString(QStringLiteral("MM/dd/yyyy"))
            : run->needs == MenuValues::Month
                ? QStringLiteral("--month ") + o.month->toString(QStringLiteral("MM/yyyy"))
                : QStringLiteral("--year %1").arg(*o.year));

    CommandRoutines routines(o, period);
    setReportRoutines(&routines);
    Progress progress(1);
    progress.start(1, o.caption);
    // No data wait before a rerun of a single report: ready does nothing.
    QString failure = runReport(
        signedIn, routines, [&] { run->run(values); }, [] {});
    // A run that returned without calling ShowReport made nothing, and counts as a failure.
    if (failure.isEmpty() && routines.made.isEmpty())
        failure = QStringLiteral("no report was made");
    setReportRoutines(nullptr);
    if (!failure.isEmpty()) {
        progress.done(1, o.caption, QStringLiteral("FAILED: ") + failure);
        return 1;
    }
    progress.done(1, o.caption, routines.made.join(QStringLiteral(", ")));
    return 0;
}

// Qt's notes about the missing screen mean nothing to a scheduled run; its
// warnings are kept for PELMAR_VERBOSE=1.
void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Debug and info messages are always dropped, warnings unless PELMAR_VERBOSE is set to
    // anything; critical and fatal messages always print.
    if (type == QtDebugMsg || type == QtInfoMsg ||
        (type == QtWarningMsg && !qEnvironmentVariableIsSet("PELMAR_VERBOSE")))
        return;
    printErr(message + QLatin1Char('\n'));
}

bool isCommandName(const QString& word) {
    return word == QLatin1String("batch") || word == QLatin1String("report") ||
           word == QLatin1String("list");
}

// Runs before sign-in, so a missing queue or a one-sided one fails before any report is made.
void choosePrinter(const Options& o) {
    QPrinter& printer = reportPrinter();
    if (!o.queue.isEmpty()) {
        if (!QPrinterInfo::availablePrinterNames().contains(o.queue))
            throw Error(QStringLiteral("There is no printer queue \"%1\" (queues: %2).")
                            .arg(o.queue,
                                 QPrinterInfo::availablePrinterNames().join(QStringLiteral(", "))));
        printer.setPrinterName(o.queue);
    }
    if (o.paper)
        printer.setPageSize(QPageSize(*o.paper));
    if (o.sides) {
        // A queue that prints on one side would drop the wish without a word.
        const QList<QPrinter::DuplexMode> modes = QPrinterInfo(printer).supportedDuplexModes();
        // "one" is always accepted; "two" needs the queue to report long-side or automatic
        // two-sided printing.
        if (*o.sides != QPrinter::DuplexNone && !modes.contains(QPrinter::DuplexLongSide) &&
            !modes.contains(QPrinter::DuplexAuto))
            throw Error(QStringLiteral("The printer queue \"%1\" prints on one side only; "
                                       "nothing was printed.")
                            .arg(printer.printerName()));
        printer.setDuplex(*o.sides);
    }
}

// A command needs no window, only text measured and pages printed: the
// offscreen platform gives both without a display.
int runParsedCommand(int& argc, char** argv, const Options& o) {
    // Set before the application object exists, replacing any platform the environment named.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietHandler);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Pelmar Reports"));
    QGuiApplication::setOrganizationName(QStringLiteral("Pelmar"));
    // The C locale makes numbers and dates come out the same whatever the user's language
    // settings.
    QLocale::setDefault(QLocale::c());
    if (o.print)
        choosePrinter(o);
    if (o.command == QLatin1String("batch"))
        return runBatch(o);
    if (o.command == QLatin1String("report"))
        return runReport(o);
    return runList(o);
}

// The window's options; Qt's own (one dash: -platform, -style...) are left
// for the application object, which takes them off the command line.
WindowOptions windowOptions(const QStringList& args) {
    // Takes --server and --database as "--server X" or "--server=X". A single-dash option is Qt's,
    // and a following word without a dash is skipped as its value ("-style fusion"); other bare
    // words and unknown double-dash options are refused.
    WindowOptions w;
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        QString* target = nullptr;
        QString name = a.section(QLatin1Char('='), 0, 0);
        if (name == QLatin1String("--server"))
            target = &w.server;
        else if (name == QLatin1String("--database"))
            target = &w.database;
        if (target) {
            if (a.contains(QLatin1Char('=')))
                *target = a.section(QLatin1Char('='), 1);
            else if (i + 1 < args.size())
                *target = args[++i];
            else
                throw UsageError{QStringLiteral("%1 needs a value.").arg(a)};
        } else if (a.startsWith(QLatin1String("--")) || !a.startsWith(QLatin1Char('-'))) {
            throw UsageError{QStringLiteral("Unknown option %1.").arg(a)};
        } else if (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1Char('-'))) {
            ++i; // a Qt option's value
        }
    }
    return w;
}

bool displayAvailable(const QStringList& args) {
    // QT_QPA_PLATFORM or -platform count as a display, since they name a platform that may need
    // none.
    return !qEnvironmentVariable("DISPLAY").isEmpty() ||
           !qEnvironmentVariable("WAYLAND_DISPLAY").isEmpty() ||
           !qEnvironmentVariable("QT_QPA_PLATFORM").isEmpty() ||
           args.contains(QLatin1String("-platform"));
}

} // namespace

// Returns the exit code for a finished run, or nullopt when the window should open with *window
// filled in.
std::optional<int> runWithoutWindow(int& argc, char** argv, WindowOptions* window) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QString first = args.value(1);
    try {
        // Looked for anywhere on the line, so "report X --help" prints the usage and runs nothing.
        if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h")) ||
            first == QLatin1String("help")) {
            printOut(QString::fromLatin1(kUsage));
            return 0;
        }
        if (args.contains(QLatin1String("--version"))) {
            printOut(QStringLiteral("pelmar-reports %1\n").arg(QLatin1String(PELMAR_VERSION)));
            return 0;
        }
        if (isCommandName(first))
            return runParsedCommand(argc, argv, parse(args));
        // A bare first word that is not a command would otherwise open the window; it is refused
        // instead.
        if (!first.isEmpty() && !first.startsWith(QLatin1Char('-')))
            throw UsageError{QStringLiteral("Unknown command \"%1\".").arg(first)};
        *window = windowOptions(args);
        if (!displayAvailable(args)) {
            printErr(QStringLiteral("pelmar-reports: the window needs a display, and neither "
                                    "DISPLAY nor WAYLAND_DISPLAY is set (as over plain ssh). Use "
                                    "ssh -X, or a command, which needs none.\n") +
                     QString::fromLatin1(kUsage));
            // A missing display gives 1, not 2: the arguments were valid.
            return 1;
        }
        return std::nullopt;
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
