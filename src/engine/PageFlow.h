#pragma once
// The running state of a page flow, shared by a report and its subreports:
// where the next band goes, and what opening and closing a page draws.

#include "engine/Document.h"

#include <functional>

namespace pelmar::engine {

struct PageFlow {
    Document* doc = nullptr;
    double top = 0, bottom = 0, y = 0;
    bool pageOpen = false;
    double pageStartY = 0; // below the page's header, where its rows start
    bool deferPageHeader = false;
    std::function<void()> onNewPage;   // draws the page header
    std::function<void()> onClosePage; // draws the page footer
    std::function<void()> continued;   // the one line that opens every later page
    // Where pages are laid out again when shown: the main report between
    // two rows, and each page as it opens.
    std::function<void()> betweenRows;
    std::function<void(int)> pageOpened;

    // Closes the open page with its footer and opens the next with its header.
    void openPage();
    // Whether a band this high needs a new page: none is open, or the band
    // does not fit below rows this page already holds.
    bool needsPage(double height) const {
        return !pageOpen || (y + height > bottom + 0.01 && y > pageStartY + 0.01);
    }
    // Whether the open page holds rows below its header.
    bool pageHasRows() const { return pageOpen && y > pageStartY + 0.01; }
};

// A section's copy whose title (its topmost text) says "(continued)", for
// the top of a page that goes on with it.
Section continuedCopy(const Section& s);

} // namespace pelmar::engine
