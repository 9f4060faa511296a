#pragma once

#include <QString>

namespace pelmar::test {

// What ctest reads as "skipped" (SKIP_RETURN_CODE in tests/CMakeLists.txt).
constexpr int kSkipReturnCode = 77;

// Ends the test program when something it needs is missing: reported to
// ctest as skipped on a developer's machine, as a failure under CI=true,
// where everything a test needs is set up by the scripts.
[[noreturn]] void skipOrFail(const QString& what);

// Every test that reads the database starts with this.
void requireTestDatabase();

bool underCi();

} // namespace pelmar::test

// One case of a program that cannot run here: a visible skip on a
// developer's machine, a failure under CI=true (a Qt skip exits 0, which
// ctest would count as passed).
#define PELMAR_SKIP_CASE_OR_FAIL(what)                                                             \
    do {                                                                                           \
        if (pelmar::test::underCi())                                                               \
            QFAIL("cannot run under CI: " what);                                                   \
        QSKIP(what);                                                                               \
    } while (false)
