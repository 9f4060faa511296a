# A private PostgreSQL cluster on a Unix socket.  Sourced, not run.
# The server never runs as root: as root we hand it to an unprivileged user.

source "$(dirname "${BASH_SOURCE[0]}")/ssl.sh"

PG_BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)

pg_os_user() {
    if [ "$(id -u)" -ne 0 ]; then id -un; return; fi
    if ! id postgres >/dev/null 2>&1; then
        useradd --system --home-dir /var/lib/postgresql --shell /bin/bash postgres
    fi
    echo postgres
}

# Run a command as the cluster's owner.
as_pg() {
    local u; u=$(pg_os_user)
    if [ "$(id -un)" = "$u" ]; then "$@"; else runuser -u "$u" -- "$@"; fi
}

# The owner must be able to reach its folders.  Nothing here widens the
# mode of a folder that is not ours (a home directory stays closed): a
# folder the owner cannot reach is refused with a message.
pg_check_reach() {
    local d=$1
    if ! as_pg test -x "$d"; then
        echo "The database user $(pg_os_user) cannot reach $d; choose a folder it can reach" \
             "(root's demo database lives in /var/lib/pelmar-reports)." >&2
        return 1
    fi
}

# pg_init DATA SOCKET [fast]: create the cluster if it does not exist yet.
# "fast" turns fsync off: only for throw-away clusters, never for data kept.
pg_init() {
    local data=$1 sock=$2 fast=${3:-}
    mkdir -p "$data" "$sock"
    chown "$(pg_os_user)" "$data" "$sock"
    chmod 700 "$data"
    pg_check_reach "$data" && pg_check_reach "$sock" || return 1
    if [ -f "$data/PG_VERSION" ]; then
        # A cluster made before fsync stayed on for kept data gets it back
        # (the setting is read again on reload).
        if [ "$fast" != fast ] && grep -qx 'fsync = off' "$data/postgresql.conf"; then
            as_pg sed -i '/^fsync = off$/d' "$data/postgresql.conf"
            as_pg "$PG_BIN/pg_ctl" -D "$data" reload >/dev/null 2>&1 || true
        fi
        return 0
    fi
    as_pg "$PG_BIN/initdb" -D "$data" -U "$(pg_os_user)" --auth-local=peer \
        --auth-host=reject -E UTF8 --locale=C.UTF-8 >/dev/null
    # Its owner signs in by peer; everyone else with a SCRAM password.
    as_pg sh -c "cat > '$data/pg_hba.conf'" <<HBA
local all $(pg_os_user) peer
local all all scram-sha-256
HBA
    as_pg sh -c "cat >> '$data/postgresql.conf'" <<CONF
listen_addresses = ''
unix_socket_directories = '$sock'
password_encryption = 'scram-sha-256'
CONF
    if [ "$fast" = fast ]; then
        as_pg sh -c "echo 'fsync = off' >> '$data/postgresql.conf'"
    fi
}

# pg_start DATA SOCKET PORT LOG
pg_start() {
    local data=$1 sock=$2 port=$3 log=$4
    if as_pg "$PG_BIN/pg_ctl" -D "$data" status >/dev/null 2>&1; then return 0; fi
    touch "$log"; chown "$(pg_os_user)" "$log"
    as_pg "$PG_BIN/pg_ctl" -D "$data" -l "$log" -w -t 60 \
        -o "-p $port -k $sock" start >/dev/null
}

pg_stop() {
    local data=$1
    as_pg "$PG_BIN/pg_ctl" -D "$data" -m fast -w stop >/dev/null 2>&1 || true
}

# pg_psql SOCKET PORT DB [psql args...]: as the cluster's owner.  The search
# path is pinned: nothing a test makes in the database is resolved first.
pg_psql() {
    local sock=$1 port=$2 db=$3; shift 3
    as_pg env PGOPTIONS="-c search_path=public" \
        psql -X -q -v ON_ERROR_STOP=1 -h "$sock" -p "$port" -d "$db" "$@"
}

# pg_create_db SOCKET PORT DB
pg_create_db() {
    local sock=$1 port=$2 db=$3
    if ! pg_psql "$sock" "$port" postgres -tAc "SELECT 1 FROM pg_database WHERE datname = '$db'" | grep -q 1; then
        pg_psql "$sock" "$port" postgres -c "CREATE DATABASE \"$db\""
    fi
}

# pg_apply_schema SOCKET PORT DB [ROOT]: the administrator's set-up command
# (of the tree at ROOT, this one by default), as the cluster's owner, so the
# tests apply the schema exactly as a hospital does: it is the one loop that
# applies db/.  The command reads the scripts; its psql runs as the owner.
pg_apply_schema() {
    local sock=$1 port=$2 db=$3 root=${4:-$ROOT} shim status=0
    shim=$(mktemp -d /tmp/pelmar-psql.XXXXXX)
    if [ "$(id -un)" != "$(pg_os_user)" ]; then
        printf '#!/bin/sh\nexec runuser -u %s -- %s "$@"\n' "$(pg_os_user)" "$(command -v psql)" > "$shim/psql"
        chmod 755 "$shim/psql"
    fi
    PATH="$shim:$PATH" PELMAR_SQL_DIR="$root/db" "$root/packaging/pelmar-reports-setup-db" \
        --server "$sock:$port" --database "$db" --admin "$(pg_os_user)" 2>"$shim/log" || status=$?
    grep -v '^Note: \|^==> ' "$shim/log" >&2 || true
    rm -rf "$shim"
    return "$status"
}

# pg_login_role SOCKET PORT DB NAME PASSWORD [GROUP]: create or reset a log-in.
# The password goes to psql on standard input, never on a command line.
pg_login_role() {
    local sock=$1 port=$2 db=$3 name=$4 pass=$5 group=${6:-}
    {
        printf '\\set pass %s\n' "'$(printf %s "$pass" | sed "s/\\\\/\\\\\\\\/g; s/'/\\\\'/g")'"
        cat <<'SQL'
SELECT format('CREATE ROLE %I LOGIN', :'name')
 WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = :'name') \gexec
SELECT format('ALTER ROLE %I PASSWORD %L', :'name', :'pass') \gexec
SQL
    } | pg_psql "$sock" "$port" "$db" -v name="$name"
    if [ -n "$group" ]; then
        pg_psql "$sock" "$port" "$db" -c "GRANT $group TO \"$name\""
    fi
}

# A throw-away cluster with the schema, the test fixture and the test roles;
# exports what the tests read (tests/support/TestDatabase.h).
start_test_cluster() {
    TEST_WORK=$(mktemp -d /tmp/pelmar-test.XXXXXX)
    chmod 755 "$TEST_WORK"
    local data=$TEST_WORK/data sock=$TEST_WORK/sock port db=pelmar_test
    # The port is also a loopback TCP port, so it must be free there.
    port=$(free_tcp_port)
    say "starting the test cluster in $TEST_WORK"
    pg_init "$data" "$sock" fast
    make_test_certificates "$TEST_WORK/ssl"
    pg_enable_ssl "$data" "$TEST_WORK/ssl"
    pg_start "$data" "$sock" "$port" "$TEST_WORK/server.log"
    pg_create_db "$sock" "$port" "$db"
    pg_apply_schema "$sock" "$port" "$db"
    # A second pass proves the scripts re-run on a loaded database (once is
    # enough for a test's private cluster).
    [ -n "${PELMAR_SCHEMA_ONCE:-}" ] || pg_apply_schema "$sock" "$port" "$db"
    local f
    for f in "$ROOT"/tests/fixtures/[0-9]*.sql; do
        [ -e "$f" ] && pg_psql "$sock" "$port" "$db" -f - < "$f"
    done
    pg_login_role "$sock" "$port" "$db" tester "test's secret" pelmar_reports
    pg_login_role "$sock" "$port" "$db" outsider 'outsider pw'
    pg_login_role "$sock" "$port" "$db" testadmin 'admin pw'
    pg_psql "$sock" "$port" "$db" -c "ALTER ROLE testadmin SUPERUSER"

    export PELMAR_TEST_HOST=$sock PELMAR_TEST_PORT=$port PELMAR_TEST_DB=$db
    export PELMAR_TEST_USER=tester PELMAR_TEST_PASSWORD="test's secret"
    export PELMAR_TEST_OUTSIDER=outsider PELMAR_TEST_OUTSIDER_PASSWORD='outsider pw'
    export PELMAR_TEST_ADMIN=testadmin PELMAR_TEST_ADMIN_PASSWORD='admin pw'
    export PELMAR_TEST_TCP_HOST=localhost PELMAR_TEST_CA=$TEST_WORK/ssl/ca.crt
    export PELMAR_TEST_OTHER_CA=$TEST_WORK/ssl/other-ca.crt
}

stop_test_cluster() {
    [ -n "${TEST_WORK:-}" ] || return 0
    pg_stop "$TEST_WORK/data"
    rm -rf "$TEST_WORK"
}

# start_bench_cluster NAME DB: a throw-away cluster with the schema for a
# benchmark, stopped and removed when the script exits; sets WORK, DATA,
# SOCK, PORT and DB, and q() runs psql on it.
start_bench_cluster() {
    WORK=$(mktemp -d "/tmp/pelmar-$1.XXXXXX")
    DATA=$WORK/data SOCK=$WORK/sock PORT=$((20000 + RANDOM % 20000)) DB=$2
    chmod 755 "$WORK"
    trap 'pg_stop "$DATA"; rm -rf "$WORK"' EXIT
    pg_init "$DATA" "$SOCK" fast
    pg_start "$DATA" "$SOCK" "$PORT" "$WORK/server.log"
    pg_create_db "$SOCK" "$PORT" "$DB"
    pg_apply_schema "$SOCK" "$PORT" "$DB" >/dev/null
}
q() { pg_psql "$SOCK" "$PORT" "$DB" "$@"; }
