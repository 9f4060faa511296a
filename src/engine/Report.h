#pragma once
// The report engine's objects: an application that opens templates, the
// report with its tables, parameter fields, subreports and export options.

#include "engine/ReportCaller.h"
#include "engine/RowSource.h"
#include "engine/Template.h"
#include "platform/sql/RowBatch.h"

#include <QHash>
#include <QObject>
#include <QVariant>
#include <functional>
#include <memory>

class QPrinter;

namespace pelmar::engine {

class Document;
class Report;

// Export formats and destinations.  29 is the Excel 97-2003 spreadsheet.
enum ExportFormat {
    FormatNone = 0,
    FormatCsv = 5,
    FormatExcel = 29,
    FormatPdf = 31,
    FormatExcelXlsx = 36
};
enum ExportDestination { DestinationNone = 0, DestinationDisk = 1 };

class DatabaseTable {
public:
    QString name() const { return def_.alias; }
    QString GetLocation() const { return location_; }
    void SetLocation(const QString& location);
    void SetLogOnInfo(const QString& server, const QString& database, const QString& userId,
                      const QString& password);
    const LogOnInfo& logOnInfo() const { return logOn_; }
    bool isLoggedOn() const { return loggedOn_; }
    // The PostgreSQL relation the location names: "schema"."table"; given
    // a database, in that database rather than the location's own.
    QString relation(const QString& database = {}) const;

private:
    friend class Report;
    DatabaseTable(TableDef def, Report* owner)
        : def_(std::move(def))
        , location_(def_.location)
        , owner_(owner) {}
    TableDef def_;
    QString location_;
    LogOnInfo logOn_;
    bool loggedOn_ = false;
    Report* owner_;
};

class ParameterField {
public:
    QString name() const { return def_.name; }
    QString type() const { return def_.type; }
    // Throws pelmar::Error when the value does not suit the field's type.
    void SetCurrentValue(const QVariant& value);
    bool hasCurrentValue() const { return hasValue_; }
    QVariant currentValue() const { return value_; }
    // The value bound into the query: a date for date fields, a number for number fields.
    QVariant boundValue() const;
    QString displayText() const;

private:
    friend class Report;
    ParameterField(ParameterDef def, Report* owner)
        : def_(std::move(def))
        , owner_(owner) {}
    ParameterDef def_;
    QVariant value_;
    bool hasValue_ = false;
    Report* owner_;
};

class ExportOptions {
public:
    void SetExportFileName(const QString& fileName) { fileName_ = fileName; }
    void SetExportDestination(int destination) { destination_ = destination; }
    void SetExportFormat(int format) { format_ = format; }
    QString exportFileName() const { return fileName_; }
    int exportDestination() const { return destination_; }
    int exportFormat() const { return format_; }
    bool isPreset() const {
        return !fileName_.isEmpty() && destination_ != DestinationNone && format_ != FormatNone;
    }

private:
    QString fileName_;
    int destination_ = DestinationNone;
    int format_ = FormatNone;
};

// What one run of a report reads: its rows and column names.
struct FilledReport {
    std::shared_ptr<Template> tmpl;
    QStringList columns;
    std::shared_ptr<const QList<QVariantList>> rows; // given as values
    std::shared_ptr<const RowTable> table;           // or read and held compactly
    std::shared_ptr<RowSource> cursor;               // or read as they are laid out, once
    std::shared_ptr<RowTable> keep;         // where a cursor's batches are kept as they are read
    QHash<QString, QString> parameterTexts; // lower-case name -> text shown
    QString companyName;
    QString dataAsOf;               // on a reporting server, printed beside the print date
    QList<FilledReport> subreports; // in template order
    QStringList subreportPlacements;
};

class Report : public std::enable_shared_from_this<Report> {
public:
    // Opens a template file (a native path).  Throws pelmar::Error.
    static std::shared_ptr<Report> open(const QString& nativePath, const QString& displayPath);
    // A report with no template behind it, for recording doubles.
    static std::shared_ptr<Report> placeholder(const QString& templatePath);
    ~Report();

    QString templatePath() const { return displayPath_; }
    QString title() const { return tmpl_ ? tmpl_->title : QString(); }
    // What the report is shown as (a viewer's caption): tells apart reports
    // of one template, whose title is shared.
    void setCaption(const QString& caption) { caption_ = caption; }
    // What messages and file names call the report: its caption, else its
    // title, else its template's name.
    QString displayName() const;
    std::shared_ptr<Template> templ() const { return tmpl_; }

    void SetCompanyName(const QString& name);
    QString companyName() const { return companyName_; }
    // "Data as of ..." on a reporting server: every page's print date says it.
    void SetDataAsOf(const QString& text);
    QString dataAsOf() const { return dataAsOf_; }
    QList<DatabaseTable*> GetDatabaseTables();
    QList<ParameterField*> GetParameterFields();
    // Throws pelmar::Error naming the subreport and the template when missing.
    Report* GetSubreport(const QString& name);
    QStringList subreportNames() const;

    // Where its prints go: the program's printer, handed in by whoever opens
    // the report.  A report without one refuses to print.
    void setPrinter(QPrinter* printer) { printer_ = printer; }
    QPrinter* printer() const { return printer_; }
    // Where its rows come from, and whom it asks for a file or a print and
    // tells of one done; handed in by whoever opens the report, and shared
    // by its subreports.  A report without rows' sources refuses to read rows.
    void setRowSources(std::shared_ptr<RowSources> sources) { rowSources_ = std::move(sources); }
    void setCaller(std::shared_ptr<ReportCaller> caller) { caller_ = std::move(caller); }
    // Prints to its printer at once; prompt true shows the print dialog.
    void PrintReport(bool prompt = false, int copies = 1, bool collated = true, int startPage = 0,
                     int stopPage = 0);
    // The print queue's id of the last print's job; 0 before one, or for a file.
    int lastPrintJob() const { return lastPrintJob_; }
    ExportOptions& GetExportOptions() { return exportOptions_; }
    // Exports with the preset options; without them (or with prompt) asks for a
    // file.  Returns the file written, or an empty text when the user cancelled.
    QString ExportReport(bool prompt = false);
    // Writes the report to a file in one of the export formats.
    void exportTo(const QString& nativeFile, int format);

    // Logs on to the server of every bound table now (connections are kept),
    // so a refused log-on shows when the report is opened.  Throws pelmar::Error.
    void logOn();
    // Reads the rows (runs the query) for this report and its subreports.
    // Streamed, the main report's rows are left to be read as they are laid
    // out (a subreport's are read whole); firstRowsSoon asks the server for
    // a plan that gives the first rows soonest (a viewer's first page).
    FilledReport fill(bool streamed = false, bool firstRowsSoon = false);
    // Fills and lays out every page; cached until a binding changes.
    std::shared_ptr<Document> document();
    void setDocument(std::shared_ptr<Document> doc);
    void invalidate();

    // The SQL text and bound values the query runs with (tables substituted).
    QString queryText(QVariantList* boundValues) const;
    // Whether every page of the report is laid out and held (or stored as
    // the viewer laid it out): prints and exports then write those pages.
    bool hasHeldPages() const;

private:
    Report() = default;
    void loadObjects();
    // A subreport its caller did not bind reads its main report's database
    // with the main report's values of the same names.
    bool inheritsBinding() const;
    QString boundDatabase(const QString& templateDatabase) const;
    QVariant parameterValue(const ParameterField& field, bool shown) const;
    // The rows an export or a print is laid out from.
    FilledReport rowsToWrite();
    // The main report's, for a subreport.
    RowSources* rowSources() const;
    ReportCaller* caller() const;
    // The caller, or an error saying the report was not printed or exported.
    ReportCaller& askingCaller(const QString& done) const;
    void recordRun(const QString& action, const QString& detail);

    QString displayPath_;
    int lastPrintJob_ = 0;
    QString nativePath_;
    std::shared_ptr<Template> tmpl_;
    QString companyName_;
    QString caption_;
    QString dataAsOf_;
    std::vector<std::unique_ptr<DatabaseTable>> tables_;
    std::vector<std::unique_ptr<ParameterField>> parameters_;
    std::vector<std::unique_ptr<Report>> subreports_;
    Report* parent_ = nullptr;
    ExportOptions exportOptions_;
    std::shared_ptr<Document> document_;
    QPrinter* printer_ = nullptr;
    std::shared_ptr<RowSources> rowSources_;
    std::shared_ptr<ReportCaller> caller_;
};

// The engine's application object: opens templates.  The reports it opens
// print to the printer it was given, read their rows from the sources it was
// given and ask its caller for files and prints.
class Application {
public:
    explicit Application(QPrinter* printer = nullptr, std::shared_ptr<RowSources> rows = {},
                         std::shared_ptr<ReportCaller> caller = {})
        : printer_(printer)
        , rows_(std::move(rows))
        , caller_(std::move(caller)) {}
    // openMode 1 opens a copy of the template for this run; every mode does.
    std::shared_ptr<Report> OpenTemplate(const QString& path, int openMode = 1);

private:
    QPrinter* printer_;
    std::shared_ptr<RowSources> rows_;
    std::shared_ptr<ReportCaller> caller_;
};

} // namespace pelmar::engine
