#pragma once
// The outputs of a laid-out report.  Each throws pelmar::Error naming the
// file when it cannot be written.

#include <QString>
#include <limits>
#include <memory>

class QPainter;
class QPrinter;

namespace pelmar::engine {

class Document;
struct FilledReport;
struct Page;

// A PDF written page by page as a report is laid out: each page's drawing
// goes to the file at once, and the page count ("Page N of M") is drawn at
// the end in a small stream of each page's own, so no page is kept.
class PdfPageWriter {
public:
    PdfPageWriter(const QString& file, const QString& title);
    ~PdfPageWriter();
    // pageIndex from 0, as the report numbers it.
    void addPage(const Document& doc, const Page& page, int pageIndex);
    // Writes what needs every page (fonts, bookmarks, the page tree) and
    // puts the file in place.
    void finish(const Document& doc, int pageCount, bool withOutline);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Draws one page in points onto a painter whose unit is one point.
void paintPage(QPainter& painter, const Document& doc, int pageIndex);
// Prints pages fromPage up to (not including) toPage as the engine's own PDF:
// into the printer's output file when it has one, else as a job on its CUPS
// queue titled `title`, with its copies, collation, paper and sides.  Returns
// the queue's job id, 0 for a file.
int printDocument(const Document& doc, QPrinter& printer, int fromPage, int toPage,
                  const QString& title);

// Lays a report out into a PDF file page by page, keeping no page: rows
// from a cursor are read as the pages need them.  Only pages fromPage up to
// (not including) toPage go into the file; returns how many did.
int streamPdf(const FilledReport& report, const QString& file, const QString& title,
              int fromPage = 0, int toPage = std::numeric_limits<int>::max());
// Prints a report as streamPdf lays it out (see printDocument); returns the
// number of pages printed, and the queue's job id (0 for a file) in *job.
int printReport(const FilledReport& report, QPrinter& printer, int fromPage, int toPage,
                const QString& title, int* job = nullptr);
void writePdf(const Document& doc, const QString& file, const QString& title);
// Pages fromPage up to (not including) toPage; their numbers stay those of the report.
void writePdf(const Document& doc, const QString& file, const QString& title, int fromPage,
              int toPage);
// Excel 97-2003: BIFF8 records in a compound file.
void writeXls(const Document& doc, const QString& file);
void writeXlsx(const Document& doc, const QString& file);
void writeCsv(const Document& doc, const QString& file);

// How many rows one .xls sheet takes, heading row included.
constexpr int kXlsRowsPerSheet = 65536;

} // namespace pelmar::engine
