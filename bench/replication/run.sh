#!/usr/bin/env bash
# shellcheck disable=SC2154  # NAME_SOCK and NAME_PORT are set by repl_cluster (lib.sh)
# What reporting does to the wards' postings: the live server's posting
# latency (pgbench with a posting script, p50/p95) alone, with 20 aging
# clients on the live server, and with 20 aging clients on a reporting
# server; and the replication lag under that load.  Prints figures,
# asserts nothing.
#
#   bench/replication/run.sh [SCALE [SECONDS]]     (defaults: 1 and 60)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tests/replication/lib.sh"
scale=${1:-1} seconds=${2:-60}
PGBENCH=$PG_BIN/pgbench
[ -x "$PGBENCH" ] || { echo "pgbench is missing" >&2; exit 1; }

WORK=$(mktemp -d /tmp/pelmar-repl-bench.XXXXXX)
chmod 755 "$WORK"
trap 'repl_stop_all; rm -rf "$WORK"' EXIT
LIVE_DB=hospital REP_DB=hospital_reports
repl_cluster live logical
repl_cluster rep1
say "demo hospital at scale $scale on the live server"
repl_setup --server "$live_SOCK:$live_PORT" --database "$LIVE_DB" --hospital "Bench Hospital" 2>/dev/null
pg_psql "$live_SOCK" "$live_PORT" "$LIVE_DB" -v scale="$scale" -f "$ROOT/db/demo/generate.sql" >/dev/null
say "reporting server"
repl_reporting rep1 "$REP_DB" "$live_SOCK" "$live_PORT" "$LIVE_DB" 2>/dev/null
cp "$here/post.sql" "$here/aging.sql" "$WORK/"
chown "$(pg_os_user)" "$WORK"

# Postings on the live server for $seconds; prints p50 and p95 in ms.
postings() {
    local log=$WORK/post.$1
    mkdir -p "$log" && chown "$(pg_os_user)" "$log"
    (cd "$log" && as_pg "$PGBENCH" -n -h "$live_SOCK" -p "$live_PORT" -c 2 -j 2 -T "$seconds" -l \
        -f "$WORK/post.sql" "$LIVE_DB" >"$log/summary" 2>&1)
    cat "$log"/pgbench_log.* | awk '{print $3 / 1000}' | sort -n | awk '
        { v[NR] = $1 } END { printf "%8d postings  p50 %7.1f ms  p95 %7.1f ms\n", NR, v[int(NR * 0.5) + 1], v[int(NR * 0.95) + 1] }'
}
# 20 aging clients on a server, for as long as the postings run; their
# process is aging_pid (a child of this shell, so that it can be waited for).
agings() {
    as_pg "$PGBENCH" -n -h "$1" -p "$2" -c 20 -j 2 -T "$seconds" -f "$WORK/aging.sql" "$3" \
        >"$WORK/aging.$4" 2>&1 &
    aging_pid=$!
}
aging_rate() { sed -n 's/^tps = \([0-9.]*\).*/\1 agings per second/p' "$WORK/aging.$1" | head -1; }

say "postings alone"
alone=$(postings alone)
say "postings with 20 aging clients on the live server"
agings "$live_SOCK" "$live_PORT" "$LIVE_DB" live
with_live=$(postings live); wait "$aging_pid" || true
say "postings with 20 aging clients on the reporting server"
agings "$rep1_SOCK" "$rep1_PORT" "$REP_DB" rep
: >"$WORK/lag"
( while kill -0 "$aging_pid" 2>/dev/null; do
      pg_psql "$live_SOCK" "$live_PORT" "$LIVE_DB" -tAc "
          SELECT coalesce(extract(epoch FROM replay_lag) * 1000, 0)::int,
                 pg_wal_lsn_diff(pg_current_wal_lsn(), replay_lsn)
            FROM pg_stat_replication WHERE application_name = 'pelmar_reports'" >>"$WORK/lag" || true
      sleep 1
  done ) &
sampler=$!
with_rep=$(postings rep); wait "$aging_pid" || true; wait "$sampler" || true
repl_catch_up rep1 "$REP_DB" || true

echo
echo "Posting latency on the live server (scale $scale, ${seconds}s each, 2 posting clients):"
echo "  alone:                                $alone"
echo "  20 aging clients on the live server:  $with_live   ($(aging_rate live))"
echo "  20 aging clients on a reporting server: $with_rep   ($(aging_rate rep))"
awk -F'|' 'NF == 2 { n++; if ($1 > t) t = $1; s += $1; if ($2 > b) b = $2 }
    END { if (n) printf "Replication lag under that load: mean %.0f ms, max %d ms, max %d bytes behind (%d samples)\n", s / n, t, b, n }' "$WORK/lag"
