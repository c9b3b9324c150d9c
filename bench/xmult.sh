#!/usr/bin/env bash
# The combined search "xmult" on the bundled Zilla matrix (500 taxa, 1,398 sites; the shortest
# known length is 16,531): for seeds 1 to 5, each in its own process pinned to one core,
# "rseed N; timeout 2:00; xmult=targetscore 16531 hits 1" at the default level (the settings
# made when the data are read), so that the search ends as soon as a hit holds 16,531. Per
# seed: the CPU seconds (user + system) of the whole process until then (or "not reached" and
# the score at the cap), the final score, and, when R with phangorn is installed, phangorn's
# fitch() score of the final tree beside it; then the median over the five seeds, the peak
# memory, and the time and score of a plain "xmult;". Goal: every seed reaches 16,531, median
# 5 s or less.
# Usage: bench/xmult.sh [build folder]   (default build; builds the zem target there)
set -euo pipefail
target=zem
source "$(dirname "$0")/bench_setup.sh"
export LC_ALL=C
data="$here/examples/zilla.dat"
have_r=0
if Rscript -e 'suppressPackageStartupMessages(library(phangorn))' >/dev/null 2>&1; then have_r=1; fi
# One core: the first of those this script may run on.
core=$(taskset -cp $$ 2>/dev/null | sed 's/.*: //' | cut -d, -f1 | cut -d- -f1 || true)
pin() { if [ -n "$core" ]; then taskset -c "$core" "$@"; else "$@"; fi; }
# One run: CPU seconds, peak kilobytes and the best score (and the trees in Newick in $work/t.tre).
run() {
    rm -f "$work/t.tre"
    pin /usr/bin/time -f '%U %S %M' -o "$work/t.txt" "$build/zem" bground \
        "log stdout; proc $data; $1 taxname=; export =$work/t.tre; zzz;" </dev/null >"$work/out.txt" 2>&1 || true
    local score
    score=$(sed -n 's/^Best score: \([0-9]*\)\..*/\1/p' "$work/out.txt")
    awk -v s="${score:-none}" '{ printf "%.2f %d %s\n", $1 + $2, $3, s }' "$work/t.txt"
}
fitch() {
    if [ $have_r = 1 ] && [ -s "$work/t.tre" ]; then
        Rscript "$here/bench/xmult_fitch.R" "$data" "$work/t.tre" | sed -n 1p | tr -d ' '
    else
        echo -
    fi
}
printf '%-6s %10s %8s %8s %10s\n' seed seconds score fitch "peak KB"
: >"$work/times.txt"
peak=0
for seed in 1 2 3 4 5; do
    read -r secs kb score < <(run "rseed $seed; timeout 2:00; xmult=targetscore 16531 hits 1;")
    shown=$secs
    [ "$score" = 16531 ] || shown="not reached ($score)"
    echo "$secs" >>"$work/times.txt"
    [ "$kb" -gt "$peak" ] && peak=$kb
    printf '%-6s %10s %8s %8s %10s\n' "$seed" "$shown" "$score" "$(fitch)" "$kb"
done
median=$(sort -n "$work/times.txt" | sed -n 3p)
echo "median seconds: $median   peak memory: $peak KB"
read -r secs kb score < <(run "rseed 1; xmult;")
echo "plain xmult;: $secs s, score $score, fitch $(fitch), peak $kb KB"
[ $have_r = 1 ] || echo "phangorn: not installed (R with phangorn gives the independent scores)"
