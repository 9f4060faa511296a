#!/usr/bin/env bash
# The streamed outputs beside another build's, in one run on one private
# cluster: each output (first page on screen, the whole report in the viewer,
# PDF export, .xls export, print to a PDF file) of the benchmark report in a
# process of its own, so each peak memory is its own.
# The other build is bench_stream compiled in another checkout (copy
# bench/engine/bench_stream.cpp there if it lacks it).  Prints; asserts nothing.
#   bash bench/engine/stream.sh OTHER_BENCH_STREAM [ROWS...]   (default 50000 200000 1000000)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/scripts/lib/common.sh"
source "$ROOT/scripts/lib/pg.sh"
OTHER=$1
shift
[ $# -gt 0 ] && ROWS=("$@") || ROWS=(50000 200000 1000000)
OURS=$ROOT/build/release/bench/bench_stream
[ -x "$OURS" ] || build_project "$ROOT/build/release" Release bench_stream
trap stop_test_cluster EXIT
start_test_cluster >/dev/null 2>&1
OUT=$(mktemp -d /tmp/pelmar-stream.XXXXXX)
for n in "${ROWS[@]}"; do
    echo "== $n rows"
    for mode in first view pdf xls print; do
        echo "previous  $(QT_QPA_PLATFORM=offscreen "$OTHER" "$mode" "$n" "$OUT")"
        echo "this      $(QT_QPA_PLATFORM=offscreen "$OURS" "$mode" "$n" "$OUT")"
    done
done
rm -rf "$OUT"
