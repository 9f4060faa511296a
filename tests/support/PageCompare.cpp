/*
 * Compares laid-out report pages and returns a short text naming the first difference, empty when
 * the pages match. pageDifference checks a single page field by field. shownPagesDifference lays
 * the streamed report out again into a shown-pages document that keeps one page, and checks it
 * against the fully held document. It compares page counts, outline, issues and every page in two
 * scattered orders, then checks whether pages were laid out again, as storing requires.
 */
#include "PageCompare.h"

#include "engine/Layout.h"

#include <tuple>

namespace pelmar::test {

using engine::Page;
using engine::Prim;

QString pageDifference(const Page& a, const Page& b) {
    // The page text is compared first; the report shows only the first 80 characters of each.
    if (a.text != b.text)
        return QStringLiteral("texts differ: \"%1\" / \"%2\"")
            .arg(a.text.left(80), b.text.left(80));
    if (a.prims.size() != b.prims.size())
        return QStringLiteral("%1 against %2 primitives").arg(a.prims.size()).arg(b.prims.size());
    // std::tie compares the listed members in order; members left out of it are not compared.
    const auto fields = [](const Prim& p) {
        return std::tie(p.type, p.font, p.align, p.pageTokens, p.x, p.y, p.w, p.h, p.lineWidth,
                        p.color, p.textStart, p.textLength);
    };
    for (size_t i = 0; i < a.prims.size(); ++i)
        if (fields(a.prims[i]) != fields(b.prims[i]))
            return QStringLiteral("primitive %1 differs").arg(i);
    if (a.headerPart != b.headerPart || a.firstPart != b.firstPart)
        return QStringLiteral("parts differ");
    return {};
}

QString shownPagesDifference(const engine::FilledReport& streamed, const engine::Document& held,
                             bool stored) {
    // The document is shared with the job, which fills it as it runs.
    auto shown = std::make_shared<engine::Document>();
    engine::LayoutJob job(streamed, shown, engine::LayoutOutput::ShownPages);
    // One page kept: every other is read back or laid out again, however
    // short the report.
    job.keepPages(1);
    job.storePages(stored);
    job.runAll();
    const int n = held.pageCount();
    if (shown->pageCount() != n)
        return QStringLiteral("%1 pages shown against %2").arg(shown->pageCount()).arg(n);
    // More than one held page means the job kept more than the one page allowed.
    if (shown->pages.size() > 1)
        return QStringLiteral("%1 pages held").arg(shown->pages.size());
    if (shown->outline.size() != held.outline.size() || shown->issues.size() != held.issues.size())
        return QStringLiteral("the outline or the issues differ");
    // Pages are read back to front, then in a stride order: for n = 3, the order is 2, 1, 0, then
    // 0, 2, 1.
    QList<int> order;
    for (int i = n - 1; i >= 0; --i)
        order << i;
    for (int i = 0; i < n; ++i)
        order << (i * 7919) % n;
    for (int i : order) {
        const QString diff = pageDifference(shown->page(i), held.page(i));
        if (!diff.isEmpty())
            return QStringLiteral("page %1 of %2: %3").arg(i + 1).arg(n).arg(diff);
    }
    const int again = shown->pageSource->pagesLaidOutAgain();
    // Stored pages must never be laid out again; unstored ones must be laid out again at least
    // once when there is more than one page, and a single page is not checked.
    if (stored ? again != 0 : n > 1 && again == 0)
        return QStringLiteral("%1 pages laid out again").arg(again);
    return {};
}

} // namespace pelmar::test
