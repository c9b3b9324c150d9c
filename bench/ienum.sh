#!/usr/bin/env bash
# Times "ienum" on the six small real matrices of tests/oracle/search_lengths.tsv (all shortest
# trees kept, "collapse none") against phangorn's branch and bound, bab(), on the same matrices.
# For each: the score and trees found; ZEM's CPU time (user + system, median of 5 runs) for the
# whole process (start, reading the matrix, one search); the CPU time of the search alone (a
# process running 20 searches less one that only reads the matrix, divided by 20); and, when R
# with phangorn is installed, bab's CPU time (median of 3 runs, bench/ienum_bab.R) and how many
# times longer bab takes than the whole ZEM process and than the search alone.
# Usage: bench/ienum.sh [build folder]   (default build; builds the zem target there)
set -euo pipefail
target=zem
source "$(dirname "$0")/bench_setup.sh"
export LC_ALL=C
# CPU seconds (user + system) of one run of ZEM with the commands given, median of 5.
zem_cpu() {
    for i in 1 2 3 4 5; do
        /usr/bin/time -f '%U %S' -o "$work/t.txt" "$build/zem" bground "$1" </dev/null >/dev/null 2>&1
        awk '{ printf "%.3f\n", $1 + $2 }' "$work/t.txt"
    done | sort -n | sed -n 3p
}
have_r=0
if Rscript -e 'suppressPackageStartupMessages(library(phangorn))' >/dev/null 2>&1; then have_r=1; fi
printf '%-10s %5s %6s %6s %9s %9s %9s %9s %9s\n' matrix taxa score trees "zem s" "ienum s" "bab s" \
    "bab/zem" "bab/ienum"
tail -n +2 "$here/tests/oracle/search_lengths.tsv" | while read -r name taxa chars exact trees; do
    data="$here/tests/oracle/search_$name.dat"
    cmds="log stdout; proc $data; collapse none; hold 1000; ienum; zzz;"
    summary=$("$build/zem" bground "$cmds" </dev/null 2>/dev/null | grep '^Implicit enumeration')
    found=$(echo "$summary" |
            sed -n 's/^Implicit enumeration, \([0-9]*\) trees found, score \([0-9]*\).*/\2 \1/p')
    whole=$(zem_cpu "$cmds")
    many="proc $data; collapse none; hold 1000;"
    for i in $(seq 20); do many="$many ienum;"; done
    base=$(zem_cpu "proc $data; collapse none; hold 1000; zzz;")
    alone=$(awk -v a="$(zem_cpu "$many zzz;")" -v b="$base" 'BEGIN { printf "%.4f", (a - b) / 20 }')
    bab=-
    ratio=-
    ratio_alone=-
    if [ $have_r = 1 ]; then
        bab=$(Rscript "$here/bench/ienum_bab.R" "$here/tests/oracle" "$name")
        ratio=$(awk -v a="$bab" -v b="$whole" 'BEGIN { printf "%.1f", a / b }')
        ratio_alone=$(awk -v a="$bab" -v b="$alone" 'BEGIN { printf "%.0f", a / (b > 0.0005 ? b : 0.0005) }')
    fi
    printf '%-10s %5s %6s %6s %9s %9s %9s %9s %9s\n' "$name" "$taxa" ${found:-"- -"} "$whole" \
        "$alone" "$bab" "$ratio" "$ratio_alone"
    [ "${found:-}" = "$exact $trees" ] || echo "  expected score $exact and $trees trees"
done
[ $have_r = 1 ] || echo "phangorn: not installed (R with phangorn gives the comparison)"
