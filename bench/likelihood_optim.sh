#!/usr/bin/env bash
# The branch-length optimisers of "lik" and "mklik" beside phangorn's optim.pml(optEdge = TRUE)
# (one run, bench/likelihood_optim.R) on the same trees, "rseed 1":
# - DNA: three slices of 50 taxa of the bundled rbcL matrix (examples/zilla.dat) on their
#   neighbour-joining trees (bench/lik_dna50.tre, made by bench/likelihood_optim.R trees);
#   "mklik" with "lset gstatespace 4", the same model as "lik";
# - saturated: every row of tests/oracle/likhard.tsv (its tree; "lik" or "mklik" as the row
#   says), its -lnL beside the best optimum known and phangorn's from every edge at 0.1, and per
#   command how many rows each ended more than 0.01 above the best known.
# Figures: CPU seconds (user + system, median of 3, the time of reading the data taken off), the
# -lnL, the ratio to phangorn's CPU seconds and the median ratio of each command. When a second
# program is given (a build of an older version), its "lik" on the DNA trees is timed in the same
# run, and the ratio of the two printed.
# Usage: bench/likelihood_optim.sh [build folder [older zem]]   (default build)
set -euo pipefail
target=zem
source "$(dirname "$0")/bench_setup.sh"
export LC_ALL=C
older=${2:-}
[ -n "$older" ] && older=$(cd "$(dirname "$older")" && pwd)/$(basename "$older")
have_r=0
if command -v Rscript >/dev/null && Rscript -e 'library(phangorn)' >/dev/null 2>&1; then have_r=1; fi
cd "$work"
# CPU seconds of commands less those of reading, by the program given (median of 3 each)
cpu_of() {
    local prog=$1 start=$2 body=$3 saved=$build a b
    build=$(dirname "$prog")
    if [ "$(basename "$prog")" != zem ]; then mkdir -p "$work/older" && cp "$prog" "$work/older/zem" && build=$work/older; fi
    b=$(zem_cpu "$start zzz;")
    a=$(zem_cpu "$start $body zzz;")
    build=$saved
    awk -v a="$a" -v b="$b" 'BEGIN { t = a - b; printf "%.3f\n", (t > 0.001 ? t : 0.001) }'
}
value_of() {
    "$1" bground "log stdout; $2 $3 zzz;" </dev/null 2>/dev/null |
        sed -n 's/^Ln lik (tree 0) = \([0-9.]*\).*/\1/p; s/^ *\([0-9][0-9]*\.[0-9]*\) *$/\1/p' | head -1
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
lik_body="lik;"
mk_body="set x mklik[0]; quote 'x';"

echo "DNA: 50-taxon slices of zilla.dat on their neighbour-joining trees"
awk 'NR >= 5 && NR <= 504' "$here/examples/zilla.dat" >rows.txt
if [ $have_r = 1 ]; then
    Rscript "$here/bench/likelihood_optim.R" dna "$here/examples/zilla.dat" "$here/bench/lik_dna50.tre" >peer_dna.txt
fi
: >ratios_lik.txt
: >ratios_mk.txt
: >ratios_older.txt
i=0
for first in 1 151 301; do
    { echo "nstates dna; xread"; echo "1398 50"; sed -n "${first},$((first + 49))p" rows.txt; echo ";"; } >dna$i.dat
    tree=$(sed -n "$((i + 1))p" "$here/bench/lik_dna50.tre" | tr ',' ' ')
    start="proc dna$i.dat; tread $tree macro=; var: x; rseed 1;"
    lik_cpu=$(cpu_of "$build/zem" "$start" "$lik_body")
    lik_value=$(value_of "$build/zem" "$start" "$lik_body")
    mk_cpu=$(cpu_of "$build/zem" "$start lset gstatespace 4;" "$mk_body")
    mk_value=$(value_of "$build/zem" "$start lset gstatespace 4;" "$mk_body")
    line=$(printf "  tree %d: lik %.4f in %.3f s; mklik %.4f in %.3f s" "$i" "$lik_value" "$lik_cpu" "$mk_value" "$mk_cpu")
    if [ $have_r = 1 ]; then
        peer=$(awk -F'\t' -v i=$i '$1 == i { print $2 }' peer_dna.txt)
        peer_value=$(awk -F'\t' -v i=$i '$1 == i { print $3 }' peer_dna.txt)
        line="$line; optim.pml $(printf %.4f "$peer_value") in $peer s"
        awk -v a="$lik_cpu" -v p="$peer" 'BEGIN { print a / p }' >>ratios_lik.txt
        awk -v a="$mk_cpu" -v p="$peer" 'BEGIN { print a / p }' >>ratios_mk.txt
    fi
    if [ -n "$older" ]; then
        old_cpu=$(cpu_of "$older" "$start" "$lik_body")
        old_value=$(value_of "$older" "$start" "$lik_body")
        line="$line; older lik $(printf %.4f "$old_value") in $old_cpu s"
        awk -v a="$lik_cpu" -v o="$old_cpu" 'BEGIN { print a / o }' >>ratios_older.txt
    fi
    echo "$line"
    i=$((i + 1))
done
if [ -n "$older" ]; then
    printf "  lik CPU over the older program's, per tree: %s\n" "$(tr '\n' ' ' <ratios_older.txt)"
fi

echo "Saturated: the rows of tests/oracle/likhard.tsv"
if [ $have_r = 1 ]; then
    Rscript "$here/bench/likelihood_optim.R" hard "$here/tests/oracle/likhard.tsv" "$here/tests/oracle" >peer_hard.txt
fi
while IFS=$'\t' read -r case states kind what phangorn tree lengths best; do
    cp "$here/tests/oracle/likhard_$case.dat" .
    start="proc likhard_$case.dat; tread $(echo "$tree" | tr ',' ' ') macro=; var: x; rseed 1;"
    body=$lik_body
    [ "$what" = mk ] && body=$mk_body
    took=$(cpu_of "$build/zem" "$start" "$body")
    value=$(value_of "$build/zem" "$start" "$body")
    line=$(printf "  %s %-6s %-3s %.4f (best known %.4f) in %.3f s" "$case" "$kind" "$what" "$value" "$best" "$took")
    if [ $have_r = 1 ]; then
        peer=$(awk -F'\t' -v c="$case" -v k="$kind" -v w="$what" '$1 == c && $2 == k && $3 == w { print $4 }' peer_hard.txt)
        peer_value=$(awk -F'\t' -v c="$case" -v k="$kind" -v w="$what" '$1 == c && $2 == k && $3 == w { print $5 }' peer_hard.txt)
        line="$line; optim.pml $(printf %.4f "$peer_value") in $peer s"
        awk -v a="$took" -v p="$peer" 'BEGIN { print a / p }' >>"ratios_$what.txt"
        # how far each ended above the best known
        awk -v z="$value" -v p="$peer_value" -v b="$best" 'BEGIN { print z - b, p - b }' >>"misses_$what.txt"
    fi
    echo "$line"
done <"$here/tests/oracle/likhard.tsv"
if [ $have_r = 1 ]; then
    echo "Median CPU over one optim.pml run: lik $(median <ratios_lik.txt), mklik $(median <ratios_mk.txt)"
    for what in lik mk; do
        awk -v w="$what" '{ n++; if ($1 > 0.01) z++; if ($2 > 0.01) p++; zs += $1 > 0 ? $1 : 0; ps += $2 > 0 ? $2 : 0 }
            END { printf "  %s: more than 0.01 above the best known: ZEM %d of %d rows (%.2f in all), one optim.pml %d (%.2f in all)\n", w, z, n, zs, p, ps }' "misses_$what.txt"
    done
fi
