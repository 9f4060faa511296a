#!/usr/bin/env bash
# Four workstations run the monthly apparatus report at once, two with flag
# Y and two with flag N, each for a month of the same year, and read the
# year-end rows of their flag right after each run, as the year-end template
# does.  Prints how many of those reads were not the caller's own complete
# year (empty, or the other flag's rows), and the time taken.  Asserts
# nothing.
#   bash bench/db/race.sh [scale] [runs per workstation]
#   RACE_FLAG_FILTER=0 reads by year and code only (a schema whose year-end
#   rows carry no flag in their key).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/scripts/lib/pg.sh"
SCALE=${1:-0.1} RUNS=${2:-40} FILTER=${RACE_FLAG_FILTER:-1}

start_bench_cluster race pelmar_race
q -v scale="$SCALE" -v months=24 -v history_end=2026-11-30 -f - < "$ROOT/db/demo/generate.sql" >/dev/null
q -Atc "VACUUM ANALYZE" >/dev/null

read_year() { # flag
    if [ "$FILTER" = 1 ]; then
        echo "SELECT 'READ', '$1', count(*), coalesce(sum(hospital_fee), 0) FROM reports.tbrepyearend
               WHERE report_year = 2025 AND dept_code = 'AP' AND option_flag = '$1';"
    else
        echo "SELECT 'READ', '$1', count(*) FILTER (WHERE option_flag = '$1'), coalesce(sum(hospital_fee), 0)
                FROM reports.tbrepyearend WHERE report_year = 2025 AND dept_code = 'AP';"
    fi
}

# The year of each flag, computed alone.
declare -A want
for f in Y N; do
    want[$f]=$(q -AtF' ' -c "SELECT reports.sp_rep_monthlyrecompute('01/01/2025', '01/31/2025', 'AP', '$f')" \
                   -c "$(read_year "$f")" | awk '$1 == "READ" { print $3, $4 }')
done

start=$(date +%s.%N)
for w in 0 1 2 3; do
    flag=$([ $((w % 2)) -eq 0 ] && echo Y || echo N)
    {
        for i in $(seq "$RUNS"); do
            m=$(( (i + w) % 12 + 1 ))
            last=$(date -d "2025-$m-01 +1 month -1 day" +%m/%d/%Y)
            printf "SELECT reports.sp_rep_monthlyrecompute('%02d/01/2025', '%s', 'AP', '%s');\n" "$m" "$last" "$flag"
            read_year "$flag"
        done
    } | q -AtF' ' -f - 2>&1 | awk '$1 == "READ" || /ERROR/' > "$WORK/reads.$w" &
done
wait
elapsed=$(echo "$(date +%s.%N) - $start" | bc)

total=0 wrong=0 errors=0
for w in 0 1 2 3; do
    flag=$([ $((w % 2)) -eq 0 ] && echo Y || echo N)
    while read -r tag f n sum; do
        if [ "$tag" != READ ]; then errors=$((errors + 1)); continue; fi
        total=$((total + 1))
        [ "$n $sum" = "${want[$flag]}" ] || wrong=$((wrong + 1))
    done < "$WORK/reads.$w"
done
echo "scale $SCALE, 4 workstations x $RUNS runs: year of Y is ${want[Y]}, of N ${want[N]} (rows, hospital fees)"
printf 'year-end reads not the caller'\''s own: %d of %d; failed runs: %d; %.1f s\n' \
    "$wrong" "$total" "$errors" "$elapsed"
