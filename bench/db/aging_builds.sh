#!/usr/bin/env bash
# The aging of this build beside a previous build's, on the same generated
# hospital in the same cluster, each figure's runs of the two builds taken in
# turn: alone (computation, and the run with the template's read as the
# program does it), twenty clients (pgbench), and the table sizes after runs
# from many program starts.  Prints figures; asserts nothing.
#   bash bench/db/aging_builds.sh [scale] [months] [clients]
#   (3.3 and 60 make a 500-bed hospital over five years; 20 clients)
#   PELMAR_PREVIOUS_BUILD=<git revision> the build compared with (main)
#   PELMAR_BIG_WORK=/tmp/dir keeps the cluster there and, when it is already
#   loaded, reuses it (this build's schema applied again, no new data).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/scripts/lib/pg.sh"
SCALE=${1:-3.3} MONTHS=${2:-60} CLIENTS=${3:-20} RUNS=${RUNS:-5}
PREVIOUS=${PELMAR_PREVIOUS_BUILD:-main}

KEEP=${PELMAR_BIG_WORK:-}
WORK=${KEEP:-$(mktemp -d /tmp/pelmar-aging.XXXXXX)}
mkdir -p "$WORK"
chmod 755 "$WORK"
DATA=$WORK/data SOCK=$WORK/sock NEW=pelmar_bench OLD=pelmar_prev
PORT=$(cat "$WORK/port" 2>/dev/null || echo $((20000 + RANDOM % 20000)))
echo "$PORT" > "$WORK/port"
cleanup() { if [ -z "$KEEP" ]; then pg_stop "$DATA"; rm -rf "$WORK"; fi; }
trap cleanup EXIT
pg_init "$DATA" "$SOCK" fast
grep -q '^max_connections = 60' "$DATA/postgresql.conf" ||
    as_pg sh -c "echo 'max_connections = 60' >> '$DATA/postgresql.conf'"
pg_start "$DATA" "$SOCK" "$PORT" "$WORK/server.log"
q() { local db=$1; shift; pg_psql "$SOCK" "$PORT" "$db" "$@"; }

# The previous build's scripts, from git.
PREV_ROOT=$WORK/previous
rm -rf "$PREV_ROOT"; mkdir -p "$PREV_ROOT"
git -C "$ROOT" archive "$PREVIOUS" db packaging | tar -x -C "$PREV_ROOT"
# Each build's schema by its own set-up command, as a hospital applies it.
apply() { # DB ROOT
    pg_apply_schema "$SOCK" "$PORT" "$1" "$2" >/dev/null
}

echo "== $(date -u '+%F %T') UTC, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "   this build $(git -C "$ROOT" rev-parse --short HEAD), previous $PREVIOUS ($(git -C "$ROOT" rev-parse --short "$PREVIOUS"))"
if [ ! -f "$WORK/loaded" ]; then
    # Made once with the previous build; this build's database is a copy
    # upgraded by its scripts, as a hospital's would be.
    pg_create_db "$SOCK" "$PORT" "$OLD"
    apply "$OLD" "$PREV_ROOT"
    start=$(date +%s)
    q "$OLD" -v scale="$SCALE" -v months="$MONTHS" -v history_end=2026-11-30 -f - \
        < "$PREV_ROOT/db/demo/generate.sql" >/dev/null
    echo "demo data, scale $SCALE, $MONTHS months to 2026-11-30: generated in $(($(date +%s) - start)) s"
    q "$OLD" -c "VACUUM ANALYZE"
    q postgres -c "CREATE DATABASE $NEW TEMPLATE $OLD"
    touch "$WORK/loaded"
fi
start=$(date +%s)
apply "$NEW" "$ROOT"
echo "this build's scripts applied to a copy in $(($(date +%s) - start)) s"
q "$NEW" -c "VACUUM ANALYZE" >/dev/null
q "$NEW" -Atc "SELECT format('ledger rows %s, bills %s, open bills %s, month-ends kept %s (%s)',
         (SELECT count(*) FROM billing.ar_ledger), (SELECT count(*) FROM billing.bills),
         (SELECT count(*) FROM billing.ar_bill_balances WHERE balance <> 0),
         (SELECT count(*) FROM billing.ar_month_ends),
         pg_size_pretty(pg_total_relation_size('billing.ar_month_balances')))"
ACCT=$(q "$NEW" -Atc "SELECT a.account_no FROM billing.ar_bill_balances o JOIN billing.accounts a USING (account_id)
                       WHERE o.balance <> 0 GROUP BY a.account_no ORDER BY count(*) DESC, a.account_no LIMIT 1")
PERIOD=$(q "$NEW" -Atc "SELECT period_no FROM billing.accounting_periods
                        WHERE '2025-06-15' BETWEEN start_date AND end_date")

# times DB STATEMENT: one run's milliseconds.
times() {
    { echo '\timing on'; echo "$2;"; } | q "$1" -o /dev/null 2>&1 | sed -n 's/^Time: \([0-9.]*\) ms.*/\1/p'
}
# pair LABEL NEW_STATEMENT OLD_STATEMENT: RUNS runs of each build in turn;
# median (min-max) of each, and their ratio.
pair() {
    local label=$1 a=$2 b=$3 i ta=() tb=()
    for i in $(seq "$RUNS"); do
        ta+=("$(times "$NEW" "$a")")
        tb+=("$(times "$OLD" "$b")")
    done
    printf '%s\n' "${ta[@]}" | sort -n > "$WORK/a"
    printf '%s\n' "${tb[@]}" | sort -n > "$WORK/b"
    paste "$WORK/a" "$WORK/b" | awk -v l="$label" '{ a[NR] = $1; b[NR] = $2 } END {
        m = int((NR + 1) / 2)
        printf "%-46s %8.0f (%5.0f-%5.0f) %8.0f (%5.0f-%5.0f) %6.2f\n", l, a[m], a[1], a[NR], b[m], b[1], b[NR], a[m] / b[m] }'
}
rows() { echo "SELECT count(*) FROM reports.aging_rows('$1', '$2', '$3', $4, $5, $6, $7)"; }
# A run as the program makes it, then the template's read of its rows.
run_and_read() { # SCHEMA PROCEDURE-CALL START END
    echo "DO \$\$ BEGIN PERFORM $2; PERFORM count(*), sum(balance) FROM $1.vw_aging
                                    WHERE start_date = '$3' AND end_date = '$4'; END \$\$"
}
# This build, with a change to the ledger's data noted first: nothing kept is reused.
cold() { echo "DO \$\$ BEGIN INSERT INTO reports.aging_changes VALUES (pg_current_xact_id());
                   PERFORM $2; PERFORM count(*), sum(balance) FROM $1.vw_aging
                   WHERE start_date = '$3' AND end_date = '$4'; END \$\$"; }

# PELMAR_BENCH_PARTS: which of alone, clients, sizes to run (all by default).
PARTS=${PELMAR_BENCH_PARTS:-alone,clients,sizes}
if [[ $PARTS == *alone* ]]; then
printf '\n%-46s %23s %23s %6s\n' "alone, ms ($RUNS runs each, in turn)" "this: median (min-max)" "previous" "ratio"
pair "rows, all accounts at net, Nov 2026" "$(rows 2026-11-01 2026-11-30 A NULL NULL NULL NULL)" "$(rows 2026-11-01 2026-11-30 A NULL NULL NULL NULL)"
pair "rows, all accounts at net, Jun 2025" "$(rows 2025-06-01 2025-06-30 A NULL NULL NULL NULL)" "$(rows 2025-06-01 2025-06-30 A NULL NULL NULL NULL)"
pair "rows, all accounts at net, Jun 2022" "$(rows 2022-06-01 2022-06-30 A NULL NULL NULL NULL)" "$(rows 2022-06-01 2022-06-30 A NULL NULL NULL NULL)"
pair "rows, positive balances, Nov 2026" "$(rows 2026-11-01 2026-11-30 P NULL NULL NULL NULL)" "$(rows 2026-11-01 2026-11-30 P NULL NULL NULL NULL)"
pair "rows, class 02, Jun 2025" "$(rows 2025-06-01 2025-06-30 A "'02'" NULL NULL NULL)" "$(rows 2025-06-01 2025-06-30 A "'02'" NULL NULL NULL)"
pair "rows, account $ACCT, Nov 2026" "$(rows 2026-11-01 2026-11-30 A NULL "'$ACCT'" NULL NULL)" "$(rows 2026-11-01 2026-11-30 A NULL "'$ACCT'" NULL NULL)"
pair "rows, bills of period $PERIOD, Nov 2026" \
    "SELECT count(*) FROM reports.aging_rows('2026-11-01', '2026-11-30', 'A', NULL, NULL, (SELECT start_date FROM billing.accounting_periods WHERE period_no = $PERIOD), (SELECT end_date FROM billing.accounting_periods WHERE period_no = $PERIOD))" \
    "SELECT count(*) FROM reports.aging_rows('2026-11-01', '2026-11-30', 'A', NULL, NULL, (SELECT start_date FROM billing.accounting_periods WHERE period_no = $PERIOD), (SELECT end_date FROM billing.accounting_periods WHERE period_no = $PERIOD))"
for m in 2026-11 2025-06; do
    s=$(date -d "$m-01" +%m/%d/%Y) e=$(date -d "$m-01 +1 month -1 day" +%m/%d/%Y)
    S=$(date -d "$m-01" +%F) E=$(date -d "$m-01 +1 month -1 day" +%F)
    pair "run + read, all at net, $m, changed data" \
        "$(cold billing "billing.sp_billing_repagingrecompute('$s', '$e')" "$S" "$E")" \
        "$(run_and_read billing "billing.sp_billing_repagingrecompute('$s', '$e')" "$S" "$E")"
    pair "run + read, all at net, $m, unchanged data" \
        "$(run_and_read billing "billing.sp_billing_repagingrecompute('$s', '$e')" "$S" "$E")" \
        "$(run_and_read billing "billing.sp_billing_repagingrecompute('$s', '$e')" "$S" "$E")"
done
pair "run + read, class 02, Jun 2025, changed data" \
    "$(cold billing "billing.sp_billing_repagingrecomputeclass('06/01/2025', '06/30/2025', '02')" 2025-06-01 2025-06-30)" \
    "$(run_and_read billing "billing.sp_billing_repagingrecomputeclass('06/01/2025', '06/30/2025', '02')" 2025-06-01 2025-06-30)"
pair "run + read, account, Nov 2026, changed data" \
    "$(cold billing "billing.sp_billing_repagingrecomputeaccountnum('11/01/2026', '11/30/2026', '$ACCT')" 2026-11-01 2026-11-30)" \
    "$(run_and_read billing "billing.sp_billing_repagingrecomputeaccountnum('11/01/2026', '11/30/2026', '$ACCT')" 2026-11-01 2026-11-30)"
pair "run + read, period $PERIOD, Nov 2026, changed data" \
    "$(cold billing "billing.sp_billing_repagingrecomputeperiod('11/01/2026', '11/30/2026', $PERIOD)" 2026-11-01 2026-11-30)" \
    "$(run_and_read billing "billing.sp_billing_repagingrecomputeperiod('11/01/2026', '11/30/2026', $PERIOD)" 2026-11-01 2026-11-30)"

fi

# pgbench: CLIENTS clients, 3 runs each with the template's read; latency of
# each transaction.
pct() {
    awk '{ print $3 }' "$@" | sort -n | awk '{ t[NR] = $1 } END { printf "n=%d p50=%.0f ms p95=%.0f ms max=%.0f ms\n", NR, t[int(NR * 0.5 + 0.5)] / 1000, t[int(NR * 0.95 + 0.5)] / 1000, t[NR] / 1000 }'
}
bench() { # LABEL DB SCRIPT
    local label=$1 db=$2 script=$3 dir; dir=$(mktemp -d "$WORK/pgb.XXXX"); chmod 777 "$dir"
    printf '%s' "$script" > "$dir/s.sql"; chmod 644 "$dir/s.sql"
    if ! (cd "$dir" && as_pg pgbench -n -h "$SOCK" -p "$PORT" -c "$CLIENTS" -j 2 -t 3 -l -f "$dir/s.sql" "$db" \
              >"$dir/out" 2>&1); then
        printf '%-58s failed: %s\n' "$label" "$(tail -3 "$dir/out")"
        return 0
    fi
    printf '%-58s %s\n' "$label" "$(pct "$dir"/pgbench_log.*)"
}
# Every client a workstation program of its own (its application name), as
# clerks' are.  Four month-ends, Aug to Nov 2026, a quarter of the clients on each.
CLERK="SELECT set_config('application_name', 'clerk-' || :client_id, false);
"
FOUR="$CLERK\\set m 8 + :client_id % 4
SELECT billing.sp_billing_repagingrecompute(lpad(:m::text, 2, '0') || '/01/2026', to_char(make_date(2026, :m + 1, 1) - 1, 'MM/DD/YYYY'));
SELECT count(*), sum(balance) FROM billing.vw_aging WHERE end_date = make_date(2026, :m + 1, 1) - 1 AND start_date = make_date(2026, :m, 1);
"
# Each client its own start day: no two runs alike, nothing shared.
OWN="${CLERK}SELECT billing.sp_billing_repagingrecompute('11/' || lpad((1 + :client_id % 28)::text, 2, '0') || '/2026', '11/30/2026');
SELECT count(*), sum(balance) FROM billing.vw_aging WHERE end_date = '2026-11-30';
"
if [[ $PARTS == *clients* ]]; then
echo
q "$NEW" -c "INSERT INTO reports.aging_changes VALUES (pg_current_xact_id())" >/dev/null
bench "$CLIENTS clients x 3, four month-ends (this build)" "$NEW" "$FOUR"
bench "$CLIENTS clients x 3, four month-ends (previous)" "$OLD" "$FOUR"
bench "$CLIENTS clients x 3, each its own start day (this build)" "$NEW" "$OWN"
bench "$CLIENTS clients x 3, each its own start day (previous)" "$OLD" "$OWN"
fi

# Ten program starts of five runs each (a new application name each start),
# then the sizes of what the runs left.
if [[ $PARTS == *sizes* ]]; then
echo
for db in "$NEW" "$OLD"; do
    for i in $(seq 10); do
        for d in 1 2 3 4 5; do
            echo "SELECT billing.sp_billing_repagingrecompute('11/0$d/2026', '11/30/2026');"
            echo "SELECT reports.sp_billing_repagingrecompute('11/0$d/2026', '11/30/2026', 'A');"
        done | PGAPPNAME="start-$i-$$" q "$db" >/dev/null
    done
    echo "SELECT reports.sp_billing_repagingrecompute('11/01/2026', '11/30/2026', 'A');" | q "$db" >/dev/null
    label="left after 10 starts x 10 runs ($([ "$db" = "$NEW" ] && echo this build || echo previous))"
    q "$db" -Atc "SELECT format('%-58s %s', '$label', string_agg(format('%s %s rows %s', t, n, s), ', '))
                    FROM (SELECT 'reports.tbrepaging' AS t, (SELECT count(*) FROM reports.tbrepaging) AS n,
                                 pg_size_pretty(pg_total_relation_size('reports.tbrepaging')) AS s
                          UNION ALL
                          SELECT 'billing.tbrepaging', (SELECT count(*) FROM billing.tbrepaging),
                                 pg_size_pretty(pg_total_relation_size('billing.tbrepaging'))
                          UNION ALL
                          SELECT 'reports.run_keys', (SELECT count(*) FROM reports.run_keys),
                                 pg_size_pretty(pg_total_relation_size('reports.run_keys'))) x"
    if [ "$db" = "$NEW" ]; then
        q "$db" -Atc "SELECT format('%-58s %s results, %s rows %s', '', (SELECT count(*) FROM reports.aging_results),
                             (SELECT count(*) FROM reports.aging_result_rows),
                             pg_size_pretty(pg_total_relation_size('reports.aging_result_rows')))"
    fi
done
fi
echo "== $(date -u '+%F %T') UTC, load $(cut -d' ' -f1-3 /proc/loadavg)"
