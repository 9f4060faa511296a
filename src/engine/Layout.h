#pragma once
// Fills a report's sections with its rows and lays them out into pages in
// one forward pass: group breaks by one row of look-behind, totals as they
// go, "Page N of M" left as tokens that the outputs fill in.

#include "engine/Document.h"
#include "engine/Report.h"

#include <memory>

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

// Lays a report out for its spreadsheet rows alone: pages are dropped as
// they are done, rows beyond the first thousands wait in a temporary file.
std::shared_ptr<Document> layoutSheet(const FilledReport& report);

} // namespace pelmar::engine
