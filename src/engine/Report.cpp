/*
 * Wraps a loaded report template as a tree of objects: its tables, its parameters and one child
 * Report per subreport, kept in template order. Every setter calls invalidate, which drops the
 * cached laid-out Document here and in each parent up to the main report. fill turns the template
 * into a FilledReport: queryText builds SQL with numbered bound values and a CTE per table alias,
 * and the rows come from the RowSources held by the main report. Printing and exporting reuse the
 * held pages when the viewer stored them all, and otherwise stream rows again. Subreports reach
 * the root's row sources and caller through parent_.
 */
#include "engine/Report.h"

#include "engine/Document.h"
#include "engine/ExportPlace.h"
#include "engine/Exporters.h"
#include "engine/Format.h"
#include "engine/Layout.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/ReplacingFile.h"

#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <algorithm>
#include <limits>

namespace pelmar::engine {

namespace {

// Doubles each embedded double quote and wraps the result in double quotes, so `a"b` becomes
// `"a""b"` and cannot end the identifier early.
QString quoteIdent(const QString& name) {
    QString s = name;
    s.replace('"', QStringLiteral("\"\""));
    return '"' + s + '"';
}

} // namespace

// ---------------------------------------------------------------- tables

void DatabaseTable::SetLocation(const QString& location) {
    // A new location changes the relation the query reads, so the cached document must be rebuilt.
    location_ = location;
    owner_->invalidate();
}

// Marks the table as bound by the caller; inheritsBinding, boundDatabase, logOn and fill look only
// at tables marked this way.
void DatabaseTable::SetLogOnInfo(const QString& server, const QString& database,
                                 const QString& userId, const QString& password) {
    logOn_ = {server, database, userId, password};
    loggedOn_ = true;
    owner_->invalidate();
}

// Uses only the first and last dot-separated parts, trimmed and lowercased; any owner part in
// between is dropped. For example "Sales.dbo.Orders" gives "sales"."orders", and with database
// "Archive" it gives "archive"."orders". A one-part location such as "Orders" throws.
QString DatabaseTable::relation(const QString& database) const {
    QStringList parts = location_.split('.');
    if (!database.isEmpty() && parts.size() >= 2)
        parts.first() = database;
    if (parts.size() < 2 || parts.first().trimmed().isEmpty() || parts.last().trimmed().isEmpty())
        throw Error(
            QStringLiteral(
                "The table \"%1\" of the report \"%2\" has the location \"%3\", which names "
                "no database and table (database.owner.table).")
                .arg(def_.alias, owner_->templatePath(), location_));
    return quoteIdent(parts.first().trimmed().toLower()) + '.' +
           quoteIdent(parts.last().trimmed().toLower());
}

// ---------------------------------------------------------------- parameters

void ParameterField::SetCurrentValue(const QVariant& value) {
    const QString text = value.toString().trimmed();
    // A null or blank value is accepted without checks; boundValue later turns it into a typed
    // null.
    if (!value.isNull() && !text.isEmpty()) {
        if (def_.type == "date" && !toDate(value).isValid())
            throw Error(
                QStringLiteral(
                    "The parameter \"%1\" of the report \"%2\" takes a date; \"%3\" is not a date "
                    "(write mm/dd/yyyy).")
                    .arg(def_.name, owner_->templatePath(), value.toString()));
        // Only whether the text parses is checked here; n is not kept.
        double n;
        if (def_.type == "number" && !toNumber(value, &n))
            throw Error(
                QStringLiteral(
                    "The parameter \"%1\" of the report \"%2\" takes a number; \"%3\" is not a "
                    "number.")
                    .arg(def_.name, owner_->templatePath(), value.toString()));
    }
    // The raw value is stored, not the parsed date or number, so displayText and boundValue each
    // parse it again.
    value_ = value;
    hasValue_ = true;
    owner_->invalidate();
}

// Date and number parameters bind a null of their own type when unset, blank or, for numbers,
// unparsable. A text parameter binds its text even when blank, and a typed null only when unset or
// null.
QVariant ParameterField::boundValue() const {
    const bool empty = !hasValue_ || value_.isNull() || value_.toString().trimmed().isEmpty();
    if (def_.type == "date")
        return empty ? QVariant(QMetaType(QMetaType::QDate)) : QVariant(toDate(value_));
    if (def_.type == "number") {
        double n = 0;
        return empty || !toNumber(value_, &n) ? QVariant(QMetaType(QMetaType::Double))
                                              : QVariant(n);
    }
    return hasValue_ && !value_.isNull() ? QVariant(value_.toString())
                                         : QVariant(QMetaType(QMetaType::QString));
}

// An unset or null value shows as empty text; a date that does not parse is shown as it was given
// rather than dropped.
QString ParameterField::displayText() const {
    if (!hasValue_ || value_.isNull())
        return {};
    if (def_.type == "date") {
        const QDate d = toDate(value_);
        return d.isValid() ? d.toString(QStringLiteral("MM/dd/yyyy")) : value_.toString();
    }
    return formatValue(value_, {});
}

// ---------------------------------------------------------------- report

std::shared_ptr<Report> Report::open(const QString& nativePath, const QString& displayPath) {
    // The template is loaded before loadObjects, because loadObjects walks tmpl_ and dereferences
    // it.
    std::shared_ptr<Report> r(new Report);
    r->displayPath_ = displayPath;
    r->nativePath_ = nativePath;
    r->tmpl_ = loadTemplate(nativePath);
    r->loadObjects();
    return r;
}

// Has no template: queryText returns empty text, fill throws, and GetSubreport lists no names.
std::shared_ptr<Report> Report::placeholder(const QString& templatePath) {
    std::shared_ptr<Report> r(new Report);
    r->displayPath_ = templatePath;
    return r;
}

Report::~Report() = default;

// subreports_[i] is built from tmpl_->subreports[i]; GetSubreport and fill depend on the two lists
// staying in the same order. A subreport shares the file path, and its display path gets a suffix,
// for example "Sales.rpt (subreport Totals)".
void Report::loadObjects() {
    for (const TableDef& t : tmpl_->tables)
        tables_.emplace_back(new DatabaseTable(t, this));
    for (const ParameterDef& p : tmpl_->parameters)
        parameters_.emplace_back(new ParameterField(p, this));
    for (const SubreportDef& s : tmpl_->subreports) {
        std::unique_ptr<Report> sub(new Report);
        sub->displayPath_ = displayPath_ + QStringLiteral(" (subreport ") + s.name + ')';
        sub->nativePath_ = nativePath_;
        sub->tmpl_ = s.body;
        sub->parent_ = this;
        sub->loadObjects();
        subreports_.push_back(std::move(sub));
    }
}

// Copied to direct subreports only, not to their own subreports.
void Report::SetCompanyName(const QString& name) {
    companyName_ = name;
    for (auto& s : subreports_)
        s->companyName_ = name;
    invalidate();
}

void Report::SetDataAsOf(const QString& text) {
    dataAsOf_ = text;
    for (auto& s : subreports_)
        s->dataAsOf_ = text;
    invalidate();
}

// The pointers stay owned by this report and live as long as it does.
QList<DatabaseTable*> Report::GetDatabaseTables() {
    QList<DatabaseTable*> out;
    for (auto& t : tables_)
        out << t.get();
    return out;
}

QList<ParameterField*> Report::GetParameterFields() {
    QList<ParameterField*> out;
    for (auto& p : parameters_)
        out << p.get();
    return out;
}

// Matches case-insensitively, and the index found in the template is used directly in subreports_.
// When nothing matches, the error lists the names the report has.
Report* Report::GetSubreport(const QString& name) {
    if (tmpl_)
        for (int i = 0; i < tmpl_->subreports.size(); ++i)
            if (tmpl_->subreports[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return subreports_[i].get();
    throw Error(QStringLiteral("The report \"%1\" has no subreport named \"%2\"%3.")
                    .arg(displayPath_, name,
                         subreportNames().isEmpty()
                             ? QString()
                             : QStringLiteral(" (it has %1)").arg(subreportNames().join(", "))));
}

QStringList Report::subreportNames() const {
    QStringList names;
    if (tmpl_)
        for (const auto& s : tmpl_->subreports)
            names << s.name;
    return names;
}

// True only for a subreport none of whose tables was bound by the caller.
bool Report::inheritsBinding() const {
    return parent_ && std::none_of(tables_.begin(), tables_.end(),
                                   [](const auto& t) { return t->isLoggedOn(); });
}

// Where the caller pointed this report's tables that the template places
// in templateDatabase; empty when none of them is there.
QString Report::boundDatabase(const QString& templateDatabase) const {
    // Finds a bound table whose template location starts with templateDatabase, compared
    // case-insensitively, and returns the first part of its current location. For example,
    // template "Sales.dbo.Orders" rebound to "SalesCopy.dbo.Orders" makes boundDatabase("sales")
    // return "SalesCopy".
    for (const auto& t : tables_)
        if (t->isLoggedOn() && t->def_.location.section('.', 0, 0).trimmed().compare(
                                   templateDatabase, Qt::CaseInsensitive) == 0)
            return t->GetLocation().section('.', 0, 0).trimmed();
    return {};
}

// The value a field binds (shown: the text it prints as).
QVariant Report::parameterValue(const ParameterField& field, bool shown) const {
    // An unset parameter of an inheriting subreport takes the value of the parent parameter with
    // the same name. The value goes into a copy of this field, so this field's own type still
    // decides how it is bound and shown.
    if (!field.hasCurrentValue() && inheritsBinding())
        for (const auto& p : parent_->parameters_)
            if (p->hasCurrentValue() && p->name().compare(field.name(), Qt::CaseInsensitive) == 0) {
                ParameterField given = field;
                given.value_ = p->currentValue();
                given.hasValue_ = true;
                return shown ? QVariant(given.displayText()) : given.boundValue();
            }
    return shown ? QVariant(field.displayText()) : field.boundValue();
}

void Report::invalidate() {
    // Clearing the parent too makes the main report lay out again when anything in a subreport
    // changes.
    document_.reset();
    if (parent_)
        parent_->invalidate();
}

void Report::setDocument(std::shared_ptr<Document> doc) {
    document_ = std::move(doc);
}

// Parameter tokens become $1, $2 and so on, numbered by first use and matched case-insensitively,
// so a repeat reuses its number. Example: uses of P, Q, then p give $1, $2, $1, and boundValues
// gets two entries. A name with no parameter field binds an invalid QVariant.
QString Report::queryText(QVariantList* boundValues) const {
    if (!tmpl_)
        return {};
    // Parameters become bound values, numbered in order of first use.
    QString sql;
    QStringList used;
    for (const TemplateToken& token : tmpl_->queryTokens) {
        if (token.kind != TemplateToken::Parameter) {
            sql += token.text;
            continue;
        }
        const QString& name = token.text;
        int n = -1;
        for (int k = 0; k < used.size(); ++k)
            if (used[k].compare(name, Qt::CaseInsensitive) == 0)
                n = k;
        if (n < 0) {
            used << name;
            n = int(used.size()) - 1;
            const ParameterField* field = nullptr;
            for (const auto& p : parameters_)
                if (p->name().compare(name, Qt::CaseInsensitive) == 0)
                    field = p.get();
            if (boundValues)
                *boundValues << (field ? parameterValue(*field, false) : QVariant());
        }
        sql += QStringLiteral("$%1").arg(n + 1);
    }
    // The query names each table by its alias; the alias stands for the bound relation.
    QStringList ctes;
    // An unbound subreport's tables move with its main report's: a table in
    // the database the main report's tables came from goes where they went.
    const bool inherits = inheritsBinding();
    // Each alias becomes a CTE over its relation, for example "orders" AS (SELECT * FROM
    // "sales"."orders"). An inheriting subreport passes the database its main report was moved to,
    // or empty text to keep its own.
    for (const auto& t : tables_)
        ctes << QStringLiteral("%1 AS (SELECT * FROM %2)")
                    .arg(quoteIdent(t->name()),
                         t->relation(inherits ? parent_->boundDatabase(
                                                    t->location_.section('.', 0, 0).trimmed())
                                              : QString()));
    if (ctes.isEmpty())
        return sql;
    // A query that already opens with WITH or WITH RECURSIVE gets the table CTEs put in front of
    // its own in the same clause. captured(1) keeps the " RECURSIVE" text with its leading space.
    static const QRegularExpression withHead(QStringLiteral("^\\s*WITH(\\s+RECURSIVE)?\\s+"),
                                             QRegularExpression::CaseInsensitiveOption);
    const auto m = withHead.match(sql);
    if (m.hasMatch())
        return QStringLiteral("WITH%1 %2, %3")
            .arg(m.captured(1), ctes.join(", "), sql.mid(m.capturedEnd()));
    return QStringLiteral("WITH %1 %2").arg(ctes.join(", "), sql);
}

// Only the main report holds the sources; subreports ask up the parent chain.
RowSources* Report::rowSources() const {
    return parent_ ? parent_->rowSources() : rowSources_.get();
}

ReportCaller* Report::caller() const {
    return parent_ ? parent_->caller() : caller_.get();
}

// done fills the refusal message, for example "printed" or "exported".
ReportCaller& Report::askingCaller(const QString& done) const {
    if (!caller())
        throw Error(QStringLiteral("The report \"%1\" was not %2: it was opened with nobody to ask "
                                   "for the choice. Open the report again.")
                        .arg(displayName(), done));
    return *caller();
}

// Does nothing without a caller; records each parameter's display text in declaration order.
void Report::recordRun(const QString& action, const QString& detail) {
    if (ReportCaller* c = caller()) {
        QStringList parameters;
        for (const auto& p : parameters_)
            parameters << p->displayText();
        c->recordRun(action, displayPath_, parameters, detail);
    }
}

// The sources of a report's rows, or an error saying it has none.
static RowSources& sourcesOf(RowSources* sources, const QString& templatePath) {
    if (!sources)
        throw Error(QStringLiteral("The report \"%1\" was opened without a source for its rows. "
                                   "Open the report again.")
                        .arg(templatePath));
    return *sources;
}

// sourcesOf throws only when at least one table is bound and the report has no row sources.
void Report::logOn() {
    for (const auto& t : tables_)
        if (t->isLoggedOn())
            sourcesOf(rowSources(), displayPath_).logOn(t->logOnInfo(), displayPath_);
}

// Parameter texts are keyed by lowercased name. Without a query the report gets an empty row list
// and no cursor.
FilledReport Report::fill(bool streamed, bool firstRowsSoon) {
    if (!tmpl_)
        throw Error(QStringLiteral("The report \"%1\" has no template to run.").arg(displayPath_));
    FilledReport f;
    f.tmpl = tmpl_;
    f.companyName = companyName_;
    f.dataAsOf = dataAsOf_;
    for (const auto& p : parameters_)
        f.parameterTexts.insert(p->name().toLower(), parameterValue(*p, true).toString());
    if (!tmpl_->query.isEmpty()) {
        // A subreport that was not bound itself reads with its main report's log-on.
        const LogOnInfo* inherited = nullptr;
        // The first bound table of the parent supplies the log-on for this report's unbound
        // tables.
        if (parent_)
            for (const auto& t : parent_->tables_)
                if (t->isLoggedOn() && !inherited)
                    inherited = &t->logOnInfo();
        const LogOnInfo* first = nullptr;
        for (const auto& t : tables_) {
            const LogOnInfo* info = t->isLoggedOn() ? &t->logOnInfo() : inherited;
            if (!info)
                throw Error(
                    QStringLiteral(
                        "The table \"%1\" of the report \"%2\" is not logged on to a server.")
                        .arg(t->name(), displayPath_));
            // Tables may differ in database but must share server, user and password, because the
            // whole query runs over one log-on.
            if (!first)
                first = info;
            else if (info->server != first->server || info->userId != first->userId ||
                     info->password != first->password)
                throw Error(
                    QStringLiteral(
                        "The tables of the report \"%1\" are logged on to different servers or "
                        "users; one report reads one server.")
                        .arg(displayPath_));
        }
        if (!first)
            throw Error(QStringLiteral("The report \"%1\" has a query but no table to log on with.")
                            .arg(displayPath_));
        RowQuery query;
        query.templatePath = displayPath_;
        query.sql = queryText(&query.boundValues);
        query.logOn = *first;
        // firstRowsSoon has effect only for a streamed fill.
        query.firstRowsSoon = streamed && firstRowsSoon;
        RowSources& sources = sourcesOf(rowSources(), displayPath_);
        // The log-on is registered with the sources before the query is opened.
        sources.logOn(query.logOn, displayPath_);
        try {
            std::shared_ptr<RowSource> cursor = sources.open(query);
            f.columns = cursor->columns();
            if (streamed) {
                f.cursor = std::move(cursor);
            } else {
                // A fill that is not streamed drains the cursor batch by batch into a RowTable
                // held in memory.
                auto table = std::make_shared<RowTable>(f.columns);
                while (auto batch = cursor->next())
                    table->append(std::move(batch));
                f.table = std::move(table);
            }
        } catch (const Error& e) {
            // Any read error is rewrapped with the report's name.
            throw Error(QStringLiteral("The report \"%1\" could not read its rows: %2")
                            .arg(displayPath_, e.description()));
        }
    } else {
        f.rows = std::make_shared<const QList<QVariantList>>();
    }
    // Subreports are filled with fill's default arguments; placements stay parallel to
    // f.subreports by index.
    for (int i = 0; i < int(subreports_.size()); ++i) {
        f.subreports << subreports_[i]->fill();
        f.subreportPlacements << tmpl_->subreports[i].placement;
    }
    return f;
}

// An incomplete cached document is replaced by a full layout of a new fill.
std::shared_ptr<Document> Report::document() {
    if (!document_ || !document_->complete)
        document_ = layoutAll(fill());
    return document_;
}

bool Report::hasHeldPages() const {
    // The viewer's pages count when it stored them all as it laid them out.
    return document_ && document_->complete &&
           (!document_->pageSource || document_->pageSource->holdsEveryPage(*document_));
}

FilledReport Report::rowsToWrite() {
    // What the viewer shows is what goes out, from the rows it kept.
    if (document_ && document_->complete && document_->pageSource)
        return document_->pageSource->report();
    return fill(true);
}

// Falls back from caption to title to the file's base name; backslashes become slashes first, so
// "C:\Reports\Sales.rpt" gives "Sales".
QString Report::displayName() const {
    if (!caption_.trimmed().isEmpty())
        return caption_.trimmed();
    if (!title().isEmpty())
        return title();
    return QFileInfo(QString(displayPath_).replace(QLatin1Char('\\'), QLatin1Char('/')))
        .completeBaseName();
}

void Report::PrintReport(bool prompt, int copies, bool collated, int startPage, int stopPage) {
    if (!printer_)
        throw Error(QStringLiteral("The report \"%1\" was not printed: it was opened without a "
                                   "printer. Open the report again and print it.")
                        .arg(displayName()));
    QPrinter& printer = *printer_;
    // Printing to a file (a PDF) needs no printer; everything else does.
    if (printer.outputFileName().isEmpty()) {
        if (QPrinterInfo::availablePrinters().isEmpty() || printer.printerName().isEmpty())
            throw Error(QStringLiteral(
                            "The report \"%1\" was not printed: no printer is installed. Install a "
                            "printer, choose it under File > Print Setup and print again.")
                            .arg(displayName()));
    }
    if (prompt && !askingCaller(QStringLiteral("printed")).choosePrint(printer))
        return;
    printer.setCopyCount(std::max(1, copies));
    printer.setCollateCopies(collated);
    // startPage is 1-based and becomes a 0-based start; stopPage is inclusive and so becomes an
    // exclusive end. A value of 0 or less leaves that side open. Example: 2 and 5 give from 1 and
    // to 5, which is pages 2 to 5, four pages.
    const int from = startPage > 0 ? startPage - 1 : 0;
    const int to = stopPage > 0 ? stopPage : std::numeric_limits<int>::max();
    // Pages laid out whole are printed as they are; otherwise the report is
    // printed as it is laid out, no page kept.
    int printed = 0;
    lastPrintJob_ = 0;
    if (hasHeldPages()) {
        // Clamped to the pages actually held, so an open end prints through the last page.
        const int end = std::min(to, document_->pageCount());
        lastPrintJob_ = printDocument(*document_, printer, from, end, displayName());
        printed = std::max(0, end - from);
    } else {
        printed = printReport(rowsToWrite(), printer, from, to, displayName(), &lastPrintJob_);
    }
    recordRun(QStringLiteral("print"),
              QStringLiteral("%1 pages to %2%3")
                  .arg(printed)
                  .arg(printer.outputFileName().isEmpty() ? printer.printerName()
                                                          : printer.outputFileName(),
                       lastPrintJob_ ? QStringLiteral(" (job %1)").arg(lastPrintJob_) : QString()));
}

// Maps the file suffix, case-insensitively, to a format; an unknown suffix gives FormatNone.
static int formatFromName(const QString& file) {
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == "pdf")
        return FormatPdf;
    if (suffix == "xlsx")
        return FormatExcelXlsx;
    if (suffix == "csv")
        return FormatCsv;
    if (suffix == "xls")
        return FormatExcel;
    return FormatNone;
}

// A preset export without a prompt writes at once, and only to disk. Otherwise the caller chooses
// the file; the file's suffix overrides the chosen format. Cancelling returns empty text.
QString Report::ExportReport(bool prompt) {
    if (!prompt && exportOptions_.isPreset()) {
        if (exportOptions_.exportDestination() != DestinationDisk)
            throw Error(
                QStringLiteral(
                    "The report \"%1\" was not exported: destination %2 is not a disk file.")
                    .arg(displayName())
                    .arg(exportOptions_.exportDestination()));
        const QString file = nativePath(exportOptions_.exportFileName());
        exportTo(file, exportOptions_.exportFormat());
        return file;
    }
    ReportCaller& asked = askingCaller(QStringLiteral("exported"));
    const QString start = exportOptions_.exportFileName().isEmpty()
                              ? suggestedExportPath(*this)
                              : nativePath(exportOptions_.exportFileName());
    const ReportCaller::ExportChoice choice = asked.chooseExportFile(start);
    const QString& file = choice.file;
    if (file.isEmpty())
        return {};
    int format = formatFromName(file);
    if (format == FormatNone)
        format = choice.format;
    exportTo(file, format);
    rememberExportFolder(file);
    return file;
}

namespace {

// The writer of each export format, with the name a refusal lists it by.
// `write` takes a laid-out document; `stream`, where a format has one, writes
// pages as the rows arrive, so a report not yet laid out is never held whole.
struct ExportWriter {
    int format;
    const char* name;
    void (*write)(const Document& doc, const QString& file, const QString& title);
    void (*stream)(const FilledReport& report, const QString& file, const QString& title);
};

// Each entry pairs a format code with its writers; exportTo finds an entry by code, and
// writtenFormats lists every entry.
const ExportWriter kExportWriters[] = {
    {FormatExcel, "Excel",
     [](const Document& doc, const QString& file, const QString&) { writeXls(doc, file); },
     nullptr},
    {FormatPdf, "PDF",
     [](const Document& doc, const QString& file, const QString& title) {
         writePdf(doc, file, title);
     },
     [](const FilledReport& report, const QString& file, const QString& title) {
         streamPdf(report, file, title);
     }},
    {FormatExcelXlsx, "Excel 2007",
     [](const Document& doc, const QString& file, const QString&) { writeXlsx(doc, file); },
     nullptr},
    {FormatCsv, "CSV",
     [](const Document& doc, const QString& file, const QString&) { writeCsv(doc, file); },
     nullptr},
};

// "29 Excel, 31 PDF, ..."
QString writtenFormats() {
    // Lists each entry as its code followed by its name, in table order.
    QStringList formats;
    for (const ExportWriter& w : kExportWriters)
        formats << QStringLiteral("%1 %2").arg(w.format).arg(QLatin1String(w.name));
    return formats.join(QStringLiteral(", "));
}

} // namespace

// An unknown format is refused before the target is checked or any row read.
void Report::exportTo(const QString& file, int format) {
    const auto writer =
        std::find_if(std::begin(kExportWriters), std::end(kExportWriters),
                     [format](const ExportWriter& w) { return w.format == format; });
    if (writer == std::end(kExportWriters))
        throw Error(
            QStringLiteral(
                "The report \"%1\" was not exported: format %2 is not one the program writes "
                "(%3).")
                .arg(displayPath_)
                .arg(format)
                .arg(writtenFormats()));
    // Refused before any row is read.
    requireRegularTarget(file);
    // Pages laid out whole are written as they are; otherwise the report is
    // written as it is laid out, a sheet row by row with its pages dropped.
    try {
        // Held pages are written as they are; otherwise a format with a stream writer streams
        // rows, and the rest gets a sheet layout of the rows.
        if (hasHeldPages())
            writer->write(*document_, file, title());
        else if (writer->stream)
            writer->stream(rowsToWrite(), file, title());
        else
            writer->write(*layoutSheet(rowsToWrite()), file, title());
    } catch (const Error& e) {
        // A failure on the way (the rows' temporary file) says which file it stopped.
        if (e.description().contains(file))
            throw;
        // The description and detail are kept, and the target file is named in front.
        throw Error(
            QStringLiteral("The file \"%1\" was not written: %2").arg(file, e.description()),
            e.detail());
    }
    recordRun(QStringLiteral("export"), QStringLiteral("format %1 to %2").arg(format).arg(file));
}

// Each opened report shares the application's printer, row sources and caller; the second argument
// is ignored.
std::shared_ptr<Report> Application::OpenTemplate(const QString& path, int) {
    auto report = Report::open(nativePath(path), path);
    report->setPrinter(printer_);
    report->setRowSources(rows_);
    report->setCaller(caller_);
    return report;
}

} // namespace pelmar::engine
