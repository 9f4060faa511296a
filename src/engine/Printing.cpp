// Printing hands the engine's own PDF to the printer: to the output file of a
// print to file, else to the CUPS queue, which takes PDF as it is.  Painting
// every cell through a print engine costs many times the export.
#include "engine/Document.h"
#include "engine/Exporters.h"
#include "engine/Layout.h"
#include "platform/Error.h"

#include <QFile>
#include <QPageLayout>
#include <QPrinter>
#include <QTemporaryDir>
#include <cups/cups.h>
#include <cups/pwg.h>

namespace pelmar::engine {

namespace {

// A CUPS option list that frees itself.
class JobOptions {
public:
    JobOptions() = default;
    JobOptions(const JobOptions&) = delete;
    JobOptions& operator=(const JobOptions&) = delete;
    ~JobOptions() { cupsFreeOptions(count_, options_); }

    void set(const char* name, const QByteArray& value) {
        count_ = cupsAddOption(name, value.constData(), count_, &options_);
    }
    bool has(const char* name) const { return cupsGetOption(name, count_, options_) != nullptr; }
    int count() const { return count_; }
    cups_option_t* options() const { return options_; }

private:
    int count_ = 0;
    cups_option_t* options_ = nullptr;
};

QByteArray sides(QPrinter::DuplexMode mode, bool landscape) {
    switch (mode) {
    case QPrinter::DuplexNone:
        return "one-sided";
    case QPrinter::DuplexLongSide:
        return "two-sided-long-edge";
    case QPrinter::DuplexShortSide:
        return "two-sided-short-edge";
    case QPrinter::DuplexAuto:
        break;
    }
    // Turned over like a book: along the long edge of the page as read.
    return landscape ? "two-sided-short-edge" : "two-sided-long-edge";
}

// What this print asks for, over the queue's own defaults (as lp does, so
// the options kept with lpoptions still hold).
void collectOptions(JobOptions& job, const QPrinter& printer, bool landscape,
                    const QByteArray& queue, const QByteArray& instance) {
    if (cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.isEmpty() ? nullptr : queue,
                                             instance.isEmpty() ? nullptr : instance)) {
        for (int i = 0; i < dest->num_options; ++i)
            job.set(dest->options[i].name, dest->options[i].value);
        cupsFreeDests(1, dest);
    }
    // The paper chosen under Page Setup, by its PWG name (Qt's keys are not
    // all media names: Letter is "AnsiA"); the queue fits each page onto it.
    const QSizeF paper = printer.pageLayout().pageSize().size(QPageSize::Millimeter);
    if (const pwg_media_t* media =
            pwgMediaForSize(qRound(paper.width() * 100), qRound(paper.height() * 100)))
        job.set("media", media->pwg);
    job.set("sides", sides(printer.duplex(), landscape));
    const int copies = std::max(1, printer.copyCount());
    job.set("copies", QByteArray::number(copies));
    if (copies > 1)
        job.set("multiple-document-handling", printer.collateCopies()
                                                  ? "separate-documents-collated-copies"
                                                  : "separate-documents-uncollated-copies");
}

int sendToQueue(const QString& pdf, const QPrinter& printer, bool landscape, const QString& title) {
    // Qt names an instance of a queue "queue/instance".
    const QString name = printer.printerName();
    const QByteArray queue = name.section(QLatin1Char('/'), 0, 0).toUtf8();
    const QByteArray instance = name.section(QLatin1Char('/'), 1).toUtf8();
    JobOptions job;
    collectOptions(job, printer, landscape, queue, instance);
    const QByteArray file = QFile::encodeName(pdf);
    const int id =
        cupsPrintFile(queue.isEmpty() ? cupsGetDefault() : queue.constData(), file.constData(),
                      title.toUtf8().constData(), job.count(), job.options());
    if (id == 0)
        throw Error(QStringLiteral("The printer \"%1\" could not start printing (%2). Check the "
                                   "printer and try again.")
                        .arg(name, QString::fromUtf8(cupsLastErrorString())));
    return id;
}

// Has writePdf write the PDF to print: into the printer's output file when
// it prints to a file (the same PDF as an export of those pages), else into
// a spool file handed to the queue.  Returns the queue's job id, 0 for a file.
template <typename WritePdf>
int printThrough(QPrinter& printer, bool landscape, const QString& title, WritePdf writePdf) {
    if (!printer.outputFileName().isEmpty()) {
        writePdf(printer.outputFileName());
        return 0;
    }
    QTemporaryDir spool;
    if (!spool.isValid())
        throw Error(QStringLiteral("The report \"%1\" was not printed: no temporary file could be "
                                   "made for it (%2).")
                        .arg(title, spool.errorString()));
    const QString pdf = spool.filePath(QStringLiteral("print.pdf"));
    writePdf(pdf);
    return sendToQueue(pdf, printer, landscape, title);
}

} // namespace

int printDocument(const Document& doc, QPrinter& printer, int fromPage, int toPage,
                  const QString& title) {
    return printThrough(printer, doc.pageWidth > doc.pageHeight, title,
                        [&](const QString& pdf) { writePdf(doc, pdf, title, fromPage, toPage); });
}

int printReport(const FilledReport& report, QPrinter& printer, int fromPage, int toPage,
                const QString& title, int* job) {
    int printed = 0;
    const int id = printThrough(
        printer, report.tmpl->pageWidth > report.tmpl->pageHeight, title,
        [&](const QString& pdf) { printed = streamPdf(report, pdf, title, fromPage, toPage); });
    if (job)
        *job = id;
    return printed;
}

} // namespace pelmar::engine
