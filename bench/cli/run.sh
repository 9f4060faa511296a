#!/usr/bin/env bash
# Times the scheduled command's End of Day batch (13 reports to PDF) on the
# demo hospital in a private cluster, and a before-EOM month beside it.
# Prints figures; asserts nothing.
#   bash bench/cli/run.sh [program] [scale] [runs]
#   program: a pelmar-reports binary (default: build/package's, else build/release's)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/scripts/lib/pg.sh"
PROGRAM=${1:-}
SCALE=${2:-1} RUNS=${3:-3}
if [ -z "$PROGRAM" ]; then
    for p in "$ROOT/build/package/src/pelmar-reports" "$ROOT/build/release/src/pelmar-reports"; do
        [ -x "$p" ] && PROGRAM=$p && break
    done
fi
[ -x "$PROGRAM" ] || { echo "build the program first (scripts/package)" >&2; exit 1; }
# The templates beside a build's program; an installed one finds its own.
[ -d "$(dirname "$PROGRAM")/REPORTS" ] || [ -d "$(dirname "$PROGRAM")/../share/pelmar-reports/REPORTS" ] \
    || cp -r "$ROOT/REPORTS" "$(dirname "$PROGRAM")/REPORTS"

start_bench_cluster bench pelmar_bench

echo "== demo hospital, scale $SCALE, history ending 2026-11-30"
q -v scale="$SCALE" -v history_end=2026-11-30 -f - < "$ROOT/db/demo/generate.sql" >/dev/null
q -c "VACUUM ANALYZE" >/dev/null
q -c "INSERT INTO patient_data.tbHospitalInfo (\"Company\", \"Address1\") SELECT 'Bench Hospital', '1 Bench Road'
      WHERE NOT EXISTS (SELECT 1 FROM patient_data.tbHospitalInfo)" >/dev/null
pg_login_role "$SOCK" "$PORT" "$DB" bench 'bench pw' pelmar_reports
printf '*:*:*:bench:bench pw\n' > "$WORK/pgpass"; chmod 600 "$WORK/pgpass"
D=06/16/2025
echo "   admissions on $D: $(q -Atc "SELECT count(*) FROM patient_data.admissions WHERE admission_date = '2025-06-16'")," \
     "out-patient visits: $(q -Atc "SELECT count(*) FROM patient_data.opd_visits WHERE visit_date = '2025-06-16'")"
export PGHOST=$SOCK PGPORT=$PORT PGDATABASE=$DB PGUSER=bench PGPASSFILE=$WORK/pgpass

echo "== $PROGRAM"
for label in "batch end-of-day --date $D" "batch before-eom --month 06/2025"; do
    for i in $(seq "$RUNS"); do
        start=$(date +%s.%N)
        # shellcheck disable=SC2086
        if "$PROGRAM" $label --to "$WORK/out-$i" 2>"$WORK/err"; then rc=ok; else rc="exit $?"; fi
        t=$(echo "$(date +%s.%N) - $start" | bc)
        printf '%-40s run %d: %6.2f s (%s, %s files, %s)\n' "$label" "$i" "$t" "$rc" \
            "$(ls "$WORK/out-$i" 2>/dev/null | wc -l)" "$(du -sh "$WORK/out-$i" 2>/dev/null | cut -f1)"
        [ "$rc" = ok ] || tail -3 "$WORK/err"
        rm -rf "$WORK/out-$i"
    done
done
