# The checks that keep the code as it is meant to be, beside the tests.
# Sourced by scripts/test, not run.  Each returns non-zero on a finding.

# Every tracked C++ file as clang-format would write it.
check_format() {
    say "checking the format"
    (cd "$ROOT" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror)
}

# The files clang-tidy reads: the platform layer (statement layer, session
# data) and the engine always, and whatever else differs from main.
tidy_files() {
    (cd "$ROOT" || exit 1
     git ls-files 'src/platform/*.cpp' 'src/engine/*.cpp'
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
    local targets
    mapfile -t targets < <(sanitized_targets)
    build_project "$dir" RelWithDebInfo -DPELMAR_SANITIZE=ON -DPELMAR_WERROR=ON \
        pelmar-reports reports-folder program-files "${targets[@]}"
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

# Every tracked shell script: those named .sh and those with a shell's #!.
shell_scripts() {
    (cd "$ROOT" || exit 1
     git ls-files | while IFS= read -r f; do
         case $f in
             *.sh) echo "$f" ;;
             *) [ -f "$f" ] && head -n 1 "$f" | grep -Eq '^#!.*/(env )?(ba)?sh( |$)' && echo "$f" ;;
         esac
     done)
}

# Warnings and errors of shellcheck (.shellcheckrc) over the scripts.
check_shell() {
    say "running shellcheck"
    (cd "$ROOT" && shell_scripts | xargs -r shellcheck -S warning)
}

# A Qt skip exits 0, which ctest counts as passed: a test that cannot run
# here goes through skipOrFail or PELMAR_SKIP_CASE_OR_FAIL (SkipOrFail.h).
check_no_bare_skips() {
    local found
    found=$(cd "$ROOT" && git grep -n 'QSKIP(' -- 'tests/*.cpp' 'tests/*.h' ':!tests/support/SkipOrFail.h' || true)
    [ -z "$found" ] && return 0
    echo "$found" >&2
    echo "tests skip with QSKIP, which passes under ctest: use skipOrFail or PELMAR_SKIP_CASE_OR_FAIL" >&2
    return 1
}

# run_ctest DIR [ctest args...]: under CI a test that did not run (ctest's
# skip code) fails the run, as a failed test does.
run_ctest() {
    local dir=$1 log
    shift
    log=$(mktemp)
    local rc=0
    (cd "$dir" && ctest --output-on-failure -j "$(nproc)" "$@") 2>&1 | tee "$log" || rc=1
    if [ "${CI:-}" = true ] && grep -Eq '\*\*\*Skipped|Not Run' "$log"; then
        echo "tests were skipped under CI=true: everything they need must be set up" >&2
        rc=1
    fi
    rm -f "$log"
    return $rc
}
