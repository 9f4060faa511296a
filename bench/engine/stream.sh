#!/usr/bin/env bash
# The streamed outputs beside another build's, in one run on one private
# cluster: each output (first page on screen, the whole report in the viewer,
# PDF export, .xls export, print to a PDF file) of the benchmark report in a
# process of its own, so each peak memory is its own; then the engine beside
# its floor (floor), the viewer's export beside writing held pages
# (viewexport) and a search that finds nothing (find).
# Each figure is the median of REPEAT runs (3 unless set), the two builds'
# runs taking turns; the machine's load is printed first.
# The other build is bench_stream compiled in another checkout (copy
# bench/engine/bench_stream.cpp there if it lacks it).  Prints; asserts nothing.
#   bash bench/engine/stream.sh OTHER_BENCH_STREAM [ROWS...]   (default 50000 200000 1000000)
#   MODES="floor find" bash bench/engine/stream.sh ...          (some outputs only)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/scripts/lib/common.sh"
source "$ROOT/scripts/lib/pg.sh"
OTHER=$1
shift
[ $# -gt 0 ] && ROWS=("$@") || ROWS=(50000 200000 1000000)
read -r -a MODE_LIST <<<"${MODES:-first view pdf xls print floor viewexport find}"
REPEAT=${REPEAT:-3}
OURS=$ROOT/build/release/bench/bench_stream
[ -x "$OURS" ] || build_project "$ROOT/build/release" Release bench_stream
trap stop_test_cluster EXIT
start_test_cluster >/dev/null 2>&1
OUT=$(mktemp -d /tmp/pelmar-stream.XXXXXX)
# Each field's median over the lines given ("mode k=v k=v ...").
median() {
    awk '{ mode = $1; for (i = 2; i <= NF; ++i) { split($i, kv, "="); n[kv[1]]++;
             v[kv[1], n[kv[1]]] = kv[2]; if (!(kv[1] in seen)) { seen[kv[1]] = 1; order[++k] = kv[1] } } }
         END { line = mode; for (j = 1; j <= k; ++j) { f = order[j]; m = n[f];
                 for (a = 1; a <= m; ++a) x[a] = v[f, a] + 0;
                 for (a = 1; a <= m; ++a) for (b = a + 1; b <= m; ++b) if (x[b] < x[a]) { t = x[a]; x[a] = x[b]; x[b] = t }
                 med = m % 2 ? x[(m + 1) / 2] : (x[m / 2] + x[m / 2 + 1]) / 2;
                 line = line sprintf(" %s=%.10g", f, med) }
               print line }'
}
echo "load: $(uptime)"
for n in "${ROWS[@]}"; do
    echo "== $n rows (median of $REPEAT)"
    for mode in "${MODE_LIST[@]}"; do
        prev=() this=()
        for _ in $(seq "$REPEAT"); do
            prev+=("$(QT_QPA_PLATFORM=offscreen "$OTHER" "$mode" "$n" "$OUT" 2>/dev/null)")
            this+=("$(QT_QPA_PLATFORM=offscreen "$OURS" "$mode" "$n" "$OUT" 2>/dev/null)")
        done
        echo "previous  $(printf '%s\n' "${prev[@]}" | median)"
        echo "this      $(printf '%s\n' "${this[@]}" | median)"
    done
done
echo "load: $(uptime)"
rm -rf "$OUT"
