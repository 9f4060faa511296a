#pragma once
// Laid-out pages compared primitive by primitive.

#include "engine/Document.h"

#include <QString>

namespace pelmar::test {

// Where two laid-out pages part, or empty when they are the same.
QString pageDifference(const engine::Page& a, const engine::Page& b);

// The viewer's way of laying out (a few pages kept, the others laid out
// again when asked, or with stored, read back from where they were stored
// as laid out) against pages held whole: where a page differs, asked
// backwards and then leaping about, or empty when every page is the same.
QString shownPagesDifference(const engine::FilledReport& streamed, const engine::Document& held,
                             bool stored = false);

} // namespace pelmar::test
