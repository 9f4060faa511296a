# The package as a hospital gets it: built by CPack from a build tree,
# unpacked into an empty root, its program run against the test database.
# Sourced, not run; needs start_test_cluster first.

# check_package BUILD_DIR
check_package() {
    local build=$1 root deb out
    say "packaging and running the unpacked program"
    (cd "$build" && cpack -G DEB >/dev/null) || return 1
    deb=$(ls -t "$build"/pelmar-reports_*.deb | head -n 1)
    root=$(mktemp -d /tmp/pelmar-package.XXXXXX)
    dpkg-deb -x "$deb" "$root"
    printf '*:*:*:%s:%s\n' "$PELMAR_TEST_USER" \
        "$(printf %s "$PELMAR_TEST_PASSWORD" | sed 's/[\\:]/\\&/g')" > "$root/pgpass"
    chmod 600 "$root/pgpass"
    local env=(PGHOST="$PELMAR_TEST_HOST" PGPORT="$PELMAR_TEST_PORT" PGDATABASE="$PELMAR_TEST_DB"
               PGUSER="$PELMAR_TEST_USER" PGPASSFILE="$root/pgpass")
    local ok=0
    out=$(env "${env[@]}" timeout 300 "$root/usr/bin/pelmar-reports" list 2>&1) || ok=1
    if [ $ok -ne 0 ] || ! grep -q $'^Admission Logbook\t--date' <<<"$out"; then
        echo "the unpacked program's list failed:" >&2; echo "$out" >&2; ok=1
    fi
    # Its templates come from <root>/usr/share/pelmar-reports, nothing else.
    if [ $ok -eq 0 ] && ! out=$(env "${env[@]}" timeout 300 "$root/usr/bin/pelmar-reports" \
            batch end-of-day --date 03/15/2012 --to "$root/out" 2>&1); then
        echo "the unpacked program's End of Day failed:" >&2; echo "$out" >&2; ok=1
    fi
    if [ $ok -eq 0 ]; then
        say "package $(basename "$deb") ($(du -h "$deb" | cut -f1)): list and End of Day ran"
    fi
    rm -rf "$root"
    return $ok
}
