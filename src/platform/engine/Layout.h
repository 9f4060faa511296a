#pragma once
// Fills a report's sections with its rows and lays them out into pages in
// one forward pass: group breaks by one row of look-behind, totals as they
// go, "Page N of M" left as tokens that the outputs fill in.

#include "platform/engine/Document.h"
#include "platform/engine/Report.h"

#include <limits>
#include <memory>

class QPrinter;

namespace pelmar::engine {

// What a layout makes besides its pages.
enum class LayoutOutput {
    PagesAndSheet, // the pages and the spreadsheet rows
    Pages,         // the pages alone: a PDF or a printout
    // Pages to show: only the last few are kept, with a checkpoint for each
    // page and the rows as read, so any page can be laid out again
    // (Document::page) while memory stays flat however long the report.
    ShownPages,
};

class LayoutJob {
public:
    LayoutJob(FilledReport report, std::shared_ptr<Document> doc,
              LayoutOutput output = LayoutOutput::PagesAndSheet);
    ~LayoutJob();
    // Lays out at least maxPages more pages (or to the end); true when done.
    bool step(int maxPages);
    void runAll();
    // ShownPages: how many finished pages stay laid out (24 unless told).
    void keepPages(int count);
    // ShownPages: whether finished pages are also written to a temporary
    // file as they are done (on unless told), so that any page, an export
    // or a search reads them back instead of laying them out again.
    void storePages(bool on);
    std::shared_ptr<Document> document() const;

private:
    friend class KeptPages;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Fill and lay out in one go.
std::shared_ptr<Document> layoutAll(const FilledReport& report);

// Lays a report out into a PDF file page by page, keeping no page: rows
// from a cursor are read as the pages need them.  Only pages fromPage up to
// (not including) toPage go into the file; returns how many did.
int streamPdf(const FilledReport& report, const QString& file, const QString& title,
              int fromPage = 0, int toPage = std::numeric_limits<int>::max());
// Prints a report as streamPdf lays it out (see printDocument); returns the
// number of pages printed, and the queue's job id (0 for a file) in *job.
int printReport(const FilledReport& report, QPrinter& printer, int fromPage, int toPage,
                const QString& title, int* job = nullptr);
// Lays a report out for its spreadsheet rows alone: pages are dropped as
// they are done, rows beyond the first thousands wait in a temporary file.
std::shared_ptr<Document> layoutSheet(const FilledReport& report);

} // namespace pelmar::engine
