#!/usr/bin/env bash
# How the CPU time of a search grows with the number of taxa, on matrices simulated by ZEM
# itself: for 500, 1,000, 2,000 and 4,000 taxa (SCALING_SIZES changes the list), a random
# 4-state matrix of the size ("xread /", seed 7) gives the taxa, a random tree of them ("rseed
# 7; randtrees 1") the model, and "xread + 0 97 1000 4" evolves 1,000 characters of 4 states on
# it (stasis 97 % per branch, so that the length per taxon stays alike at every size). Per size:
# the CPU seconds of one Wagner + TBR replicate ("rseed 1; mult=replications R hold 1", less a
# run that only makes the data, divided by R: R = 6 up to 1,000 taxa, 3 at 2,000, 2 above), and
# of "rseed 1; xmult=hits 2" less the same, each the least of SCALING_RUNS runs (default 2);
# then the exponent of the growth between each size and the next and between the first and the
# last size (log of the time ratio over log of the size ratio). Goal: one replicate grows no
# faster than n^1.8 from 500 to 4,000 taxa.
# Usage: bench/scaling.sh [build folder]   (default build; builds the zem target there;
# SCALING_XMULT=no leaves "xmult" out, which takes minutes at 4,000 taxa)
set -euo pipefail
target=zem
source "$(dirname "$0")/bench_setup.sh"
export LC_ALL=C
sizes=${SCALING_SIZES:-500 1000 2000 4000}
runs=${SCALING_RUNS:-2}
with_xmult=${SCALING_XMULT:-yes}
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
# The commands that make the matrix of n taxa.
make_data() {
    echo "rseed 7; xread / 1000 $1 4; rseed 7; randtrees 1; xread + 0 97 1000 4;"
}
# The least CPU seconds (user + system) of the runs of ZEM with the commands given. The shell's
# own timer reads them to the millisecond (/usr/bin/time prints hundredths, too coarse for the
# smallest size, whose replicate takes about a hundredth of a second).
least_cpu() {
    local TIMEFORMAT='%3U %3S'
    for _ in $(seq "$runs"); do
        { time "$build/zem" bground "log $work/log.txt; $1 zzz;" </dev/null >/dev/null 2>&1; } \
            2>"$work/t.txt"
        awk '{ printf "%.3f\n", $1 + $2 }' "$work/t.txt"
    done | sort -n | head -1
}
score_of() { sed -n 's/^Best score[^:]*: \([0-9]*\)\..*/\1/p' "$work/log.txt" | tail -1; }
printf '%6s %10s %12s %8s %12s %8s\n' taxa "data s" "replicate s" score "xmult s" score
: >"$work/rows.txt"
for n in $sizes; do
    reps=6
    [ "$n" -gt 1000 ] && reps=3
    [ "$n" -gt 2000 ] && reps=2
    data=$(make_data "$n")
    base=$(least_cpu "$data")
    mult=$(least_cpu "$data rseed 1; mult=replications $reps hold 1;")
    mscore=$(score_of)
    xmult=$base xscore=-
    if [ "$with_xmult" = yes ]; then
        xmult=$(least_cpu "$data rseed 1; xmult=hits 2;")
        xscore=$(score_of)
    fi
    awk -v n="$n" -v b="$base" -v m="$mult" -v r="$reps" -v ms="$mscore" -v x="$xmult" -v xs="$xscore" '
        BEGIN { rep = (m - b) / r; xm = x - b; if (rep < 0) rep = 0; if (xm < 0) xm = 0
                printf "%6d %10.3f %12.4f %8s %12.2f %8s\n", n, b, rep, ms, xm, xs
                print n, rep, xm > "/dev/stderr" }' 2>>"$work/rows.txt"
done
# The exponents: between neighbouring sizes and over the whole range.
awk '{ n[NR] = $1; r[NR] = $2; x[NR] = $3 }
     function slope(a, b, t) { return (t[a] > 0 && t[b] > 0) ? log(t[b] / t[a]) / log(n[b] / n[a]) : 0 }
     END { for (i = 2; i <= NR; ++i)
               printf "growth %d -> %d taxa: replicate n^%.2f, xmult n^%.2f\n", n[i - 1], n[i],
                      slope(i - 1, i, r), slope(i - 1, i, x)
           if (NR > 2)
               printf "growth %d -> %d taxa: replicate n^%.2f, xmult n^%.2f (goal: replicate n^1.8 or less)\n",
                      n[1], n[NR], slope(1, NR, r), slope(1, NR, x) }' "$work/rows.txt"
