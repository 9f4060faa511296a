# The packages as a hospital gets them: built by dpkg-buildpackage from a
# copy of the checkout, checked by lintian, installed into an empty root,
# their program run against the test database.
# Sourced, not run; check_package needs start_test_cluster first.

# build_packages DIR: both .deb files into DIR; sets PACKAGE_FILES.
build_packages() {
    local dir=$1 src=$1/src
    say "building the Debian packages in $dir"
    rm -rf "$src"; mkdir -p "$src"
    rm -f "$dir"/pelmar-reports*_*.deb "$dir"/pelmar-reports_*.{changes,buildinfo}
    # What git knows of the checkout, as it stands (committed or not; a
    # file deleted but not yet committed stays out).
    (cd "$ROOT" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' f; do [ ! -e "$f" ] || printf '%s\0' "$f"; done |
        xargs -0 cp --parents -t "$src") || return 1
    (cd "$src" && PELMAR_CCACHE=1 dpkg-buildpackage -b -uc -us >"$dir/build.log" 2>&1) || {
        tail -n 40 "$dir/build.log" >&2
        echo "the package build failed; the whole output is in $dir/build.log" >&2
        return 1
    }
    PACKAGE_FILES=("$dir"/pelmar-reports_*.deb "$dir"/pelmar-reports-db_*.deb)
}

# lint_packages: lintian --pedantic on the packages; any error or
# warning fails.
lint_packages() {
    local out
    say "lintian --pedantic on the packages"
    out=$(lintian --pedantic --display-info --fail-on error,warning "${PACKAGE_FILES[@]}" 2>&1) || {
        echo "$out" >&2
        return 1
    }
    [ -z "$out" ] || echo "$out" >&2
}

# need_tool NAME: present, or a failure on CI and a visible skip elsewhere.
need_tool() {
    command -v "$1" >/dev/null && return 0
    if [ "${CI:-}" = true ]; then echo "FAILED: $1 is missing" >&2; return 1; fi
    echo "SKIPPED: $1 is missing; install it to run this check" >&2
    return 2
}

# install_into_root ROOT: both packages into an empty dpkg root, their
# maintainer scripts run with DPKG_ROOT (the system user and the folders are
# made inside ROOT).  Only the libraries they depend on are not there.
install_into_root() {
    local root=$1
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
    touch "$root/var/lib/dpkg/status"
    chmod 755 "$root"
    dpkg --root="$root" --force-script-chrootless --force-depends \
        --log=/dev/null -i "${PACKAGE_FILES[@]}" >"$root.dpkg.log" 2>&1 || {
        cat "$root.dpkg.log" >&2; echo "the packages did not install into $root" >&2; return 1
    }
}

# in_root ROOT COMMAND...: as on a machine with only the packages: no
# display, none of this shell's variables, the test database's log-on.
in_root() {
    local root=$1; shift
    env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$root/root" \
        PGHOST="$PELMAR_TEST_HOST" PGPORT="$PELMAR_TEST_PORT" PGDATABASE="$PELMAR_TEST_DB" \
        PGUSER="$PELMAR_TEST_USER" PGPASSFILE="$root/root/.pgpass" "$@"
}

write_pgpass() { # FILE
    printf '*:*:*:%s:%s\n' "$PELMAR_TEST_USER" \
        "$(printf %s "$PELMAR_TEST_PASSWORD" | sed 's/[\\:]/\\&/g')" > "$1"
    chmod 600 "$1"
}

# expect WHAT STATUS PATTERN COMMAND...: COMMAND exits STATUS and prints a
# line matching PATTERN (standard output and error together).
expect() {
    local what=$1 want=$2 pattern=$3 out got=0; shift 3
    out=$("$@" 2>&1) || got=$?
    if [ "$got" -ne "$want" ] || ! grep -Eq -- "$pattern" <<<"$out"; then
        echo "FAILED: $what: exit $got (expected $want), output:" >&2
        head -n 30 <<<"$out" >&2
        return 1
    fi
    echo "ok: $what" >&2
}

# check_installed_commands ROOT: what an administrator runs first, over ssh.
check_installed_commands() {
    local root=$1 prog=$1/usr/bin/pelmar-reports status=0
    mkdir -p "$root/root"; write_pgpass "$root/root/.pgpass"
    expect "--help without a display" 0 'batch end-of-day' in_root "$root" "$prog" --help || status=1
    expect "--version without a display" 0 '0\.1' in_root "$root" "$prog" --version || status=1
    expect "a mistyped command" 2 '[Uu]sage' in_root "$root" "$prog" bacth || status=1
    expect "list" 0 $'^Admission Logbook\t--date' in_root "$root" "$prog" list || status=1
    expect "End of Day" 0 'Admission Logbook' in_root "$root" "$prog" \
        batch end-of-day --date 03/15/2012 --to "$root/root/out" || status=1
    expect "the set-up command's usage" 2 'first-user' \
        in_root "$root" "$root/usr/bin/pelmar-reports-setup-db" --help || status=1
    return $status
}

# unit_setting ROOT UNIT KEY: a setting of a shipped unit.
unit_setting() {
    sed -n "s/^$3=//p" "$1/lib/systemd/system/$2" | tail -n 1
}

# check_units ROOT: systemd reads the shipped units as they are.
check_units() {
    local root=$1 units=() u out
    need_tool systemd-analyze || return $(($? == 2 ? 0 : 1))
    for u in "$root"/lib/systemd/system/pelmar-reports-*.timer; do units+=("$(basename "$u")"); done
    units+=(pelmar-reports-batch@end-of-day.service pelmar-reports-batch@year-end.service)
    [ ${#units[@]} -eq 6 ] || { echo "FAILED: expected four timers, found ${units[*]}" >&2; return 1; }
    # The root holds only the packages: systemd's own units and the man
    # pages' viewer are not there to check against.
    if ! out=$(SYSTEMD_LOG_LEVEL=notice systemd-analyze verify --root="$root" --man=no \
            --recursive-errors=no "${units[@]}" 2>&1) ||
        [ -n "$out" ]; then
        echo "FAILED: systemd-analyze verify on ${units[*]}:" >&2; echo "$out" >&2; return 1
    fi
    echo "ok: systemd-analyze verify ${units[*]}" >&2
}

# check_batch_as_system_user ROOT: the End of Day service's command line,
# run by hand as its unit says (user, group, umask, environment file, with
# the log-on an administrator puts in batch.conf), writes reports that the
# user's group can read and nobody else.
check_batch_as_system_user() {
    local root=$1 unit=pelmar-reports-batch@.service user group umask uid gid home conf cmd
    user=$(unit_setting "$root" "$unit" User) group=$(unit_setting "$root" "$unit" Group)
    umask=$(unit_setting "$root" "$unit" UMask)
    uid=$(awk -F: -v u="$user" '$1 == u {print $3}' "$root/etc/passwd" 2>/dev/null)
    gid=$(awk -F: -v g="$group" '$1 == g {print $3}' "$root/etc/group" 2>/dev/null)
    home=$(awk -F: -v u="$user" '$1 == u {print $6}' "$root/etc/passwd" 2>/dev/null)
    if [ -z "$uid" ] || [ -z "$gid" ] || [ -z "$umask" ]; then
        echo "FAILED: the package made no user $user / group $group, or the unit has no UMask" >&2
        return 1
    fi
    conf=$root/etc/pelmar-reports/batch.conf
    sed -i -e "s|^PGHOST=.*|PGHOST=$PELMAR_TEST_HOST|" -e "s|^#\?PGPORT=.*|PGPORT=$PELMAR_TEST_PORT|" \
        -e "s|^PGDATABASE=.*|PGDATABASE=$PELMAR_TEST_DB|" -e "s|^PGUSER=.*|PGUSER=$PELMAR_TEST_USER|" \
        -e "s|^REPORTS_FOLDER=/|REPORTS_FOLDER=$root/|" "$conf"
    write_pgpass "$root$home/.pgpass"; chown "$uid:$gid" "$root$home/.pgpass"
    cmd=$(unit_setting "$root" "$unit" ExecStart)
    local words; read -ra words <<<"${cmd//%i/end-of-day}"
    words[0]=$root${words[0]}
    # The command's own environment: the unit's file, nothing of this shell's.
    local env=(PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$root$home" PGPASSFILE="$root$home/.pgpass")
    mapfile -t -O ${#env[@]} env < <(grep -E '^[A-Z_]+=' "$conf")
    if ! expect "End of Day as $user ($cmd)" 0 'Admission Logbook' \
        setpriv --reuid="$uid" --regid="$gid" --clear-groups \
        env -i "${env[@]}" sh -c 'umask "$0"; exec "$@"' "$umask" \
        "${words[@]}" --date 03/15/2012; then
        return 1
    fi
    local folder=$root$home/reports/end-of-day bad n
    n=$(find "$folder" -type f -name '*.pdf' | wc -l)
    bad=$(find "$root$home/reports" \( -type f \! -perm 0640 \) -o \( -type d \! -perm 0750 \) \
          -o \! -user "$uid" -o \! -group "$gid")
    if [ "$n" -ne 13 ] || [ -n "$bad" ]; then
        echo "FAILED: expected 13 reports, mode 0640 in folders 0750, owned by $user:$group;" \
             "found $n reports:" >&2
        find "$root$home/reports" -printf '%m %U:%G %p\n' >&2
        return 1
    fi
    echo "ok: 13 End of Day reports as $user, readable by $group only" >&2
}

# check_package: both packages built, lint-free, installed into an empty
# root and run there as a hospital runs them first.  Needs the test cluster.
check_package() {
    local dir=$ROOT/build/package root status=0 deb
    build_packages "$dir" || return 1
    lint_packages || status=1
    root=$(mktemp -d /tmp/pelmar-root.XXXXXX)
    if install_into_root "$root"; then
        check_installed_commands "$root" || status=1
        check_units "$root" || status=1
        check_batch_as_system_user "$root" || status=1
    else
        status=1
    fi
    for deb in "${PACKAGE_FILES[@]}"; do
        say "$(basename "$deb"): $(du -k "$deb" | cut -f1) KiB, installed $(dpkg-deb -f "$deb" Installed-Size) KiB"
    done
    rm -rf "$root" "$root.dpkg.log"
    return $status
}
