#!/usr/bin/env bash
# Aging and the monthly recompute on a large generated hospital, alone and
# under concurrent clients (pgbench on the cluster's Unix socket, a fixed
# number of runs per client).  The aging of the previous build
# (bench/db/previous_aging.sql) runs beside it in the same cluster as the
# peer, and alone also the aging of every ledger row up to the date.
# Prints figures; asserts nothing.
#   bash bench/db/big.sh [scale] [months] [clients]
#   (3.3 and 60 make a 500-bed hospital over five years; 20 clients)
#   PELMAR_BIG_WORK=/tmp/dir keeps the cluster there and, when it is already
#   loaded, reuses it (the schema applied again, no new data).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/scripts/lib/pg.sh"
SCALE=${1:-3.3} MONTHS=${2:-60} CLIENTS=${3:-20} RUNS=5

KEEP=${PELMAR_BIG_WORK:-}
WORK=${KEEP:-$(mktemp -d /tmp/pelmar-big.XXXXXX)}
mkdir -p "$WORK"
DATA=$WORK/data SOCK=$WORK/sock DB=pelmar_bench
PORT=$(cat "$WORK/port" 2>/dev/null || echo $((20000 + RANDOM % 20000)))
echo "$PORT" > "$WORK/port"
chmod 755 "$WORK"
cleanup() { if [ -z "$KEEP" ]; then pg_stop "$DATA"; rm -rf "$WORK"; fi; }
trap cleanup EXIT
loaded=$([ -f "$WORK/loaded" ] && echo yes || echo no)
pg_init "$DATA" "$SOCK"
grep -q '^max_connections = 60' "$DATA/postgresql.conf" ||
    as_pg sh -c "echo 'max_connections = 60' >> '$DATA/postgresql.conf'"
pg_start "$DATA" "$SOCK" "$PORT" "$WORK/server.log"
pg_create_db "$SOCK" "$PORT" "$DB"
pg_apply_schema "$SOCK" "$PORT" "$DB" >/dev/null
q() { pg_psql "$SOCK" "$PORT" "$DB" "$@"; }

if [ "$loaded" = no ]; then
    echo "== demo data, scale $SCALE, $MONTHS months ending 2026-11-30"
    start=$(date +%s.%N)
    q -v scale="$SCALE" -v months="$MONTHS" -v history_end=2026-11-30 -f - < "$ROOT/db/demo/generate.sql" \
        | grep -A3 -E '^ *patients' || true
    printf 'generated in %.1f s\n' "$(echo "$(date +%s.%N) - $start" | bc)"
    touch "$WORK/loaded"
fi
q -Atc "VACUUM ANALYZE" >/dev/null
q -Atc "SELECT format('ledger rows %s, bills %s, open bills %s', (SELECT count(*) FROM billing.ar_ledger),
         (SELECT count(*) FROM billing.bills), (SELECT count(*) FROM billing.ar_bill_balances WHERE balance <> 0))"

# The previous build's aging (bench_old), and the same reading the whole
# ledger (bench_whole).
q -f - < "$ROOT/bench/db/previous_aging.sql" >/dev/null
q -c "CREATE SCHEMA IF NOT EXISTS bench_whole"
sed -n '/^CREATE OR REPLACE FUNCTION bench_old.aging_rows(/,/^\$f\$;/p' "$ROOT/bench/db/previous_aging.sql" \
    | sed -e 's/FUNCTION bench_old.aging_rows(/FUNCTION bench_whole.aging_rows(/' \
          -e 's/bench_old.ar_ledger_for_aging(\$1, \$2) l/billing.ar_ledger l/' | q -f - >/dev/null

E=11/30/2026 S=11/01/2026
# a company account with many open bills
ACCT=$(q -Atc "SELECT a.account_no FROM billing.ar_bill_balances o JOIN billing.accounts a USING (account_id)
                WHERE o.balance <> 0 GROUP BY a.account_no ORDER BY count(*) DESC, a.account_no LIMIT 1")
# The backend's CPU time (user and system, from /proc) beside the wall
# clock: on a shared machine the CPU time says what a run costs, the wall
# time what a clerk waits.  Needs the superuser the cluster's owner is.
HZ=$(getconf CLK_TCK)
time_it() {
    local label=$1 stmt=$2
    { echo "CREATE FUNCTION pg_temp.cpu_ticks() RETURNS bigint LANGUAGE sql AS
            \$\$ SELECT (split_part(s, ' ', 12))::bigint + (split_part(s, ' ', 13))::bigint
                  FROM (SELECT split_part(pg_read_file('/proc/self/stat'), ') ', 2) AS s) x \$\$;"
      for _ in $(seq "$RUNS"); do
          echo "SELECT pg_temp.cpu_ticks() AS c0, clock_timestamp() AS t0 \\gset"
          echo "$stmt \\g /dev/null"
          echo "SELECT 'T', extract(epoch FROM clock_timestamp() - :'t0') * 1000, (pg_temp.cpu_ticks() - :c0) * 1000 / $HZ;"
      done; } | q -At 2>&1 | awk -F'|' '$1 == "T" { print $2, $3 }' > "$WORK/times"
    local cpu
    cpu=$(sort -n -k2 "$WORK/times" | awk '{ c[NR] = $2 } END { print c[int((NR + 1) / 2)] }')
    sort -n "$WORK/times" | awk -v l="$label" -v cpu="$cpu" '{ t[NR] = $1 } END {
        printf "%-52s %9.1f %9.1f %9.1f %9.0f\n", l, t[1], t[int((NR + 1) / 2)], t[NR], cpu }'
}
echo "load before: $(uptime)"
printf '\n%-52s %9s %9s %9s %9s\n' "alone ($RUNS runs, ms)" min median max "cpu med"
time_it "aging rows, all accounts at net (this build)" "SELECT count(*) FROM reports.aging_rows('2026-11-01', '2026-11-30', 'A', NULL, NULL, NULL, NULL)"
time_it "aging rows, all accounts at net (previous)"   "SELECT count(*) FROM bench_old.aging_rows('2026-11-01', '2026-11-30', 'A', NULL, NULL, NULL, NULL)"
time_it "aging rows, all accounts at net (whole ledger)" "SELECT count(*) FROM bench_whole.aging_rows('2026-11-01', '2026-11-30', 'A', NULL, NULL, NULL, NULL)"
time_it "aging rows, positive accounts (this build)"   "SELECT count(*) FROM reports.aging_rows('2026-11-01', '2026-11-30', 'P', NULL, NULL, NULL, NULL)"
time_it "aging rows, positive accounts (previous)"     "SELECT count(*) FROM bench_old.aging_rows('2026-11-01', '2026-11-30', 'P', NULL, NULL, NULL, NULL)"
time_it "aging rows as of 2025-06-30 (this build)"     "SELECT count(*) FROM reports.aging_rows('2025-06-01', '2025-06-30', 'A', NULL, NULL, NULL, NULL)"
time_it "aging rows as of 2025-06-30 (previous)"       "SELECT count(*) FROM bench_old.aging_rows('2025-06-01', '2025-06-30', 'A', NULL, NULL, NULL, NULL)"
time_it "aging rows as of 2022-06-30 (this build)"     "SELECT count(*) FROM reports.aging_rows('2022-06-01', '2022-06-30', 'A', NULL, NULL, NULL, NULL)"
time_it "aging rows as of 2022-06-30 (previous)"       "SELECT count(*) FROM bench_old.aging_rows('2022-06-01', '2022-06-30', 'A', NULL, NULL, NULL, NULL)"
time_it "aging rows, one account (this build)"         "SELECT count(*) FROM reports.aging_rows('2026-11-01', '2026-11-30', 'A', NULL, '$ACCT', NULL, NULL)"
time_it "aging rows, one account (previous)"           "SELECT count(*) FROM bench_old.aging_rows('2026-11-01', '2026-11-30', 'A', NULL, '$ACCT', NULL, NULL)"
time_it "aging rows, class 02 positive (this build)"    "SELECT count(*) FROM reports.aging_rows('2026-11-01', '2026-11-30', 'P', '02', NULL, NULL, NULL)"
time_it "aging rows, class 02 positive (previous)"      "SELECT count(*) FROM bench_old.aging_rows('2026-11-01', '2026-11-30', 'P', '02', NULL, NULL, NULL)"
time_it "aging rows, bills of 01-06/2026 (this build)"  "SELECT count(*) FROM reports.aging_rows('2026-11-01', '2026-11-30', 'A', NULL, NULL, '2026-01-01', '2026-06-30')"
time_it "aging rows, bills of 01-06/2026 (previous)"    "SELECT count(*) FROM bench_old.aging_rows('2026-11-01', '2026-11-30', 'A', NULL, NULL, '2026-01-01', '2026-06-30')"
time_it "sp_BILLING_RepAgingRecompute A (kept result)"   "SELECT billing.sp_billing_repagingrecompute('$S', '$E')"
time_it "monthly recompute PH, first run of the year"  "SELECT reports.sp_rep_monthlyrecompute('11/01/2026', '11/30/2026', 'PH', 'N')"
time_it "monthly recompute LB 11/2026 (this build)"    "SELECT reports.sp_rep_monthlyrecompute('$S', '$E', 'LB', 'N')"
time_it "  its whole-year read (previous build's)"     "SELECT count(*) FROM reports.department_year('LB', 'N', 2026, '2026-11-30')"
time_it "  its month read (x2 per run)"                "SELECT count(*) FROM reports.department_charges('LB', 'N', '2026-11-01', '2026-11-30')"
q -c "EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF, SUMMARY OFF)
      SELECT c.business_date, c.patient_type, c.revenue_code, c.quantity, c.hospital_fee, c.professional_fee,
             coalesce(c.admission_id, -c.visit_id), c.doctor_id
        FROM billing.charges c WHERE c.dept_code = 'LB' AND c.business_date BETWEEN '2026-11-01' AND '2026-11-30'"

# pgbench: the aging run as the clerks run it at month end, four month-ends
# among twenty clients, and the monthly recompute with each client its own
# key (department and option flag).  Each phase starts after a change the kept
# aging results must not outlive, so its first runs compute.
pct() { # FILE: p50 and p95 of the per-transaction latencies (microseconds, 3rd field)
    awk '{ print $3 }' "$@" | sort -n | awk '{ t[NR] = $1 } END { printf "n=%d p50=%.0f ms p95=%.0f ms max=%.0f ms\n", NR, t[int(NR * 0.5 + 0.5)] / 1000, t[int(NR * 0.95 + 0.5)] / 1000, t[NR] / 1000 }'
}
bench() { # LABEL CLIENTS SCRIPT
    local label=$1 c=$2 script=$3 dir; dir=$(mktemp -d "$WORK/pgb.XXXX"); chmod 777 "$dir"
    printf '%s' "$script" > "$dir/s.sql"; chmod 644 "$dir/s.sql"
    if ! (cd "$dir" && as_pg pgbench -n -h "$SOCK" -p "$PORT" -c "$c" -j 2 -t 3 -l -f "$dir/s.sql" "$DB" \
              >"$dir/out" 2>&1); then
        printf '%-52s failed: %s\n' "$label" "$(tail -3 "$dir/out")"
        return 0
    fi
    printf '%-52s %s\n' "$label" "$(pct "$dir"/pgbench_log.*)"
}
forget_agings() { q -c "UPDATE billing.account_classes SET name = name WHERE false" >/dev/null; }
MONTH_START="make_date(2026, 8 + :client_id % 4, 1)"
echo
echo "load before the clients: $(uptime)"
forget_agings
bench "aging run, four month-ends, $CLIENTS clients x 3" "$CLIENTS" \
    "SELECT billing.sp_billing_repagingrecompute(to_char($MONTH_START, 'MM/DD/YYYY'),
            to_char($MONTH_START + interval '1 month - 1 day', 'MM/DD/YYYY'));"
forget_agings
bench "aging rows, four month-ends, $CLIENTS clients x 3" "$CLIENTS" \
    "SELECT count(*) FROM reports.aging_rows($MONTH_START, ($MONTH_START + interval '1 month - 1 day')::date, 'A', NULL, NULL, NULL, NULL);"
bench "aging rows, $CLIENTS clients x 3 (previous)" "$CLIENTS" \
    "SELECT count(*) FROM bench_old.aging_rows($MONTH_START, ($MONTH_START + interval '1 month - 1 day')::date, 'A', NULL, NULL, NULL, NULL);"
# fourteen departments, each option flag: no two clients share a key, nor
# the year-end rows that a department's runs of one year rebuild
DEPTS="(ARRAY['PH','LB','AP','ER','RB','XR','PT','US','PA','CT','DI','MS','DR','OR'])[1 + :client_id % 14]"
FLAG="(ARRAY['N','Y'])[1 + :client_id / 14]"
# The months before November were kept by the month-ends' own runs: each
# key's first run, which computes its year's earlier months, is not timed.
q -Atc "SELECT count(reports.sp_rep_monthlyrecompute('$S', '$E', d, f))
          FROM unnest(ARRAY['PH','LB','AP','ER','RB','XR','PT','US','PA','CT','DI','MS','DR','OR']) d,
               unnest(ARRAY['N','Y']) f" >/dev/null
bench "monthly recompute 11/2026, own keys, $CLIENTS clients x 3" "$CLIENTS" \
    "SELECT reports.sp_rep_monthlyrecompute('$S', '$E', $DEPTS, $FLAG);"
bench "monthly LB 11/2026, 5 clients x 3 (same key)" 5 \
    "SELECT reports.sp_rep_monthlyrecompute('$S', '$E', 'LB', 'N');"
echo "load after: $(uptime)"
