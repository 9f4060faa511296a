# The checks that keep the code as it is meant to be, beside the tests.
# Sourced by scripts/test, not run.  Each returns non-zero on a finding.

# Every tracked C++ file as clang-format would write it.
check_format() {
    say "checking the format"
    (cd "$ROOT" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror)
}

# The files clang-tidy reads: the platform layer (statement layer, engine,
# session data) always, and whatever else differs from main.
tidy_files() {
    (cd "$ROOT"
     git ls-files 'src/platform/*.cpp'
     if git rev-parse -q --verify main >/dev/null; then
         git diff --name-only --diff-filter=AM main -- 'src/*.cpp'
     fi) | sort -u
}

# bugprone-* and clang-analyzer-* (.clang-tidy) over the compile commands of
# the test build.
check_tidy() {
    local build=$1
    say "running clang-tidy"
    (cd "$ROOT" && tidy_files | xargs -r -P "$(nproc)" -n 4 \
        clang-tidy -p "$build" --quiet)
}

# The library and the engine, statement and reporting tests built with
# AddressSanitizer and UndefinedBehaviorSanitizer, run against the same
# database and print server as the plain run (the program too: some tests
# run it as the command for scheduled runs).
SANITIZED_LABELS='^(engine|sql|reporting)$'
run_sanitized_tests() {
    local dir=$ROOT/build/asan
    say "building with the sanitizers"
    build_project "$dir" RelWithDebInfo -DPELMAR_SANITIZE=ON -DPELMAR_WERROR=ON \
        pelmar-reports reports-folder program-files $(sanitized_targets)
    say "running the engine, statement and reporting tests under the sanitizers"
    (cd "$dir" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
        LSAN_OPTIONS=suppressions=$ROOT/tests/lsan.supp \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --output-on-failure -L "$SANITIZED_LABELS")
}

sanitized_targets() {
    local f
    for f in "$ROOT"/tests/{engine,sql,reporting}/tst_*.cpp; do
        basename "$f" .cpp
    done
}
