# shellcheck disable=SC2154  # NAME_SOCK and NAME_PORT are set by repl_cluster with printf -v
# Two private clusters on local sockets: a live server (wal_level logical)
# and reporting servers fed from it by the set-up command.  Sourced by the
# replication test and benchmark.
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/lib/common.sh"
source "$ROOT/scripts/lib/pg.sh"

REPL_PASSWORD="replication's secret"

# repl_cluster NAME [logical]: starts a cluster in $WORK/NAME; sets
# NAME_SOCK and NAME_PORT.
repl_cluster() {
    local name=$1 data=$WORK/$1/data sock=$WORK/$1/sock port
    port=$(free_tcp_port)
    pg_init "$data" "$sock" fast
    if [ "${2:-}" = logical ]; then
        as_pg sh -c "printf 'wal_level = logical\nmax_wal_senders = 10\nmax_replication_slots = 10\n' >> '$data/postgresql.conf'"
    fi
    as_pg sh -c "printf 'max_connections = 120\nmax_worker_processes = 16\nmax_logical_replication_workers = 8\n' >> '$data/postgresql.conf'"
    pg_start "$data" "$sock" "$port" "$WORK/$name/server.log"
    printf -v "${name}_SOCK" %s "$sock"
    printf -v "${name}_PORT" %s "$port"
}
repl_stop_all() {
    local d
    for d in "$WORK"/*/data; do [ -d "$d" ] && pg_stop "$d"; done
}

# The set-up command as the clusters' owner (psql shim as in pg_apply_schema).
repl_setup() {
    local shim status=0
    shim=$(mktemp -d /tmp/pelmar-psql.XXXXXX)
    if [ "$(id -un)" != "$(pg_os_user)" ]; then
        printf '#!/bin/sh\nexec runuser -u %s -- %s "$@"\n' "$(pg_os_user)" "$(command -v psql)" > "$shim/psql"
        chmod 755 "$shim/psql"
    fi
    PATH="$shim:$PATH" PELMAR_SQL_DIR="$ROOT/db" PELMAR_REPLICATION_PASSWORD="$REPL_PASSWORD" \
        "$ROOT/packaging/pelmar-reports-setup-db" --admin "$(pg_os_user)" "$@" || status=$?
    rm -rf "$shim"
    return "$status"
}

# repl_reporting NAME DB LIVE_SOCK LIVE_PORT LIVE_DB: makes NAME a
# reporting server of the live database.  The reporting server signs in to
# the live one with a password file of its own.
repl_reporting() {
    local name=$1 db=$2 sock port
    sock=${name}_SOCK port=${name}_PORT
    (umask 077; printf '*:*:*:pelmar_replication:%s\n' "$(printf %s "$REPL_PASSWORD" | sed 's/[\\:]/\\&/g')" \
        > "$WORK/$name/pgpass")
    chown "$(pg_os_user)" "$WORK/$name/pgpass"
    repl_setup --server "${!sock}:${!port}" --database "$db" \
        --live-server "$3:$4" --live-database "$5" --live-options "passfile=$WORK/$name/pgpass"
}

# Waits until NAME has applied everything the live server has written.
repl_catch_up() {
    local name=$1 db=$2 lsn sock port
    sock=${name}_SOCK port=${name}_PORT
    lsn=$(pg_psql "$live_SOCK" "$live_PORT" "$LIVE_DB" -tAc 'SELECT pg_catalog.pg_current_wal_lsn()')
    for _ in $(seq 1 600); do
        [ "$(pg_psql "${!sock}" "${!port}" "$db" -tAc "
            SELECT coalesce(bool_and(latest_end_lsn >= '$lsn'), false) FROM pg_catalog.pg_stat_subscription
             WHERE relid IS NULL")" = t ] && return 0
        sleep 0.2
    done
    echo "$name did not catch up with the live server in two minutes" >&2
    return 1
}
