#!/usr/bin/env bash
# The engine's benchmark beside its peers in one run, on one private cluster:
# the previous build (another checkout's bench_engine, built in its own
# folder) and ReportLab on the same rows.  Prints each program's figures and
# the ratios (with the viewer's PDF export against writing held pages, and a
# search that finds nothing); asserts nothing.  Copy bench/engine/bench_engine.cpp
# into the other checkout for its figures of those two.
#   bash bench/engine/compare.sh OTHER_BENCH_ENGINE [ROWS...]   (default 50000 200000)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/scripts/lib/common.sh"
source "$ROOT/scripts/lib/pg.sh"
OTHER=$1
shift
[ $# -gt 0 ] && ROWS=("$@") || ROWS=(50000 200000)
OURS=$ROOT/build/release/bench/bench_engine
[ -x "$OURS" ] || build_project "$ROOT/build/release" Release bench_engine
trap stop_test_cluster EXIT
start_test_cluster >/dev/null 2>&1
OUT=$(mktemp -d /tmp/pelmar-compare.XXXXXX)
field() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p" <<<"$2"; }
echo "load: $(uptime)"
for n in "${ROWS[@]}"; do
    echo "== $n rows"
    prev=$(QT_QPA_PLATFORM=offscreen "$OTHER" "$n" "$OUT")
    echo "previous  $prev"
    ours=$(QT_QPA_PLATFORM=offscreen "$OURS" "$n" "$OUT")
    echo "this      $ours"
    peer=$(/usr/bin/python3 "$ROOT/bench/engine/peer_reportlab.py" "$OUT/rows.tsv" "$OUT/peer.pdf")
    echo "peer      $peer"
    awk -v lp="$(field layout "$ours")" -v p="$(field pdf "$ours")" -v op="$(field pdf "$prev")" \
        -v ol="$(field layout "$prev")" -v r="$(field pdf "$peer")" \
        -v x="$(field xls "$ours")" -v xx="$(field xlsx "$ours")" \
        -v pp="$(field print_pdf "$ours")" -v pa="$(field print_paint "$ours")" \
        -v opp="$(field print_pdf "$prev")" -v ph="$(field pdf_held "$ours")" \
        -v oph="$(field pdf_held "$prev")" -v f="$(field find "$ours")" -v of="$(field find "$prev")" 'BEGIN {
        printf "  PDF (layout + write) this/previous = %.2f; ReportLab/this = %.1f times\n", (lp + p) / (ol + op), r / (lp + p);
        printf "  xlsx/xls = %.2f; print to a PDF file/PDF export = %.2f (previous build %.2f)\n", xx / x, pp / p, opp / op
        printf "  painted print (a printer queue)/PDF export = %.1f\n", pa / p
        if (ph > 0) printf "  viewer PDF export/writing held pages = %.2f (previous build %s)\n", p / ph, (oph > 0 ? sprintf("%.2f", op / oph) : "-")
        if (f != "") printf "  find (nothing found) = %.3f s (previous build %s s)\n", f, (of != "" ? of : "-") }'
done
echo "load: $(uptime)"
rm -rf "$OUT"
