#!/usr/bin/env bash
# Usage: bench/sheet/instructions.sh SHEET_BENCH [1500|100000]
# The same ratios as sheet_bench, counted in instructions under callgrind rather than timed: on a
# busy machine wall clock drifts, instruction counts do not. Each load runs in its own process;
# the instructions of a process that loads nothing are taken off each count.
set -euo pipefail

bench=${1:?the sheet_bench executable}
rows=${2:-1500}
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 1; }

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
"$bench" --write "$folder"
workbook="$folder/prices-$rows.xlsx"

count() {  # instructions of one child run of the bench in mode $1
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$bench" --peak "$1" "$workbook" 2>&1 \
        | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

idle=$(count idle)
scan=$(( $(count scan) - idle ))
reader=$(( $(count reader) - idle ))
load=$(( $(count load) - idle ))
cells=$(( (rows + 1) * 30 ))
awk -v rows="$rows" -v idle="$idle" -v cells="$cells" -v scan="$scan" -v reader="$reader" \
    -v load="$load" 'BEGIN {
    printf "instructions for %d x 30 (process alone: %.0f taken off)\n", rows, idle
    printf "  %-8s %14.0f  %6.0f a cell\n", "scan", scan, scan / cells
    printf "  %-8s %14.0f  %6.0f a cell  ratio %.2f\n", "reader", reader, reader / cells, reader / scan
    printf "  %-8s %14.0f  %6.0f a cell  ratio %.2f (aim: <= 1.3)\n", "load", load, load / cells,
        load / scan
}'
