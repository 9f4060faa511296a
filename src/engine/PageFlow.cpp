/*
 * Opens a flow's pages, closing any open one first, and copies a section with its title marked
 * "(continued)".
 */
#include "engine/PageFlow.h"

namespace pelmar::engine {

void PageFlow::openPage() {
    if (pageOpen && onClosePage)
        onClosePage();
    doc->releasePages();
    doc->pages.emplace_back();
    if (pageOpened)
        pageOpened(doc->pageCount() - 1);
    pageOpen = true;
    y = top;
    if (onNewPage && !deferPageHeader)
        onNewPage();
}

Section continuedCopy(const Section& s) {
    Section c = s;
    Element* title = nullptr;
    // Topmost nonblank text wins; texts within half a unit vertically count as level, and the
    // leftmost of those wins.
    for (Element& e : c.elements)
        if (e.kind == ElementKind::Text && !e.text.trimmed().isEmpty() &&
            (!title || e.y < title->y - 0.5 || (std::abs(e.y - title->y) <= 0.5 && e.x < title->x)))
            title = &e;
    if (title)
        title->text = title->text.trimmed() + QStringLiteral(" (continued)");
    return c;
}

} // namespace pelmar::engine
