/*
 * Chooses between skipping and failing on the CI variable, which must be exactly "true".
 */
#include "SkipOrFail.h"

#include "TestDatabase.h"

#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace pelmar::test {

bool underCi() {
    return qEnvironmentVariable("CI") == QLatin1String("true");
}

void skipOrFail(const QString& what) {
    const bool ci = underCi();
    std::fprintf(stderr, "%s: %s\n", ci ? "FAIL (CI=true)" : "SKIP", qPrintable(what));
    // Flushed by hand because _Exit leaves stdio buffers unwritten.
    std::fflush(stdout);
    std::fflush(stderr);
    // Not exit(): the test's widgets and threads are still up.
    std::_Exit(ci ? 1 : kSkipReturnCode);
}

void requireTestDatabase() {
    // Only the host variable's presence is checked.
    if (!TestDatabase::available())
        skipOrFail(QStringLiteral("no test database (run through scripts/test)"));
}

} // namespace pelmar::test
