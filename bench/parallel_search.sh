#!/usr/bin/env bash
# Cooperative parallel searches on the bundled Zilla matrix (examples/zilla.dat: 500 taxa, the
# shortest known length 16,531), over MPI (the master and a pool of four under mpiexec):
#  1. coordinated "xmult": for seeds 1 to 5, a job of one task and a job of four tasks, each
#     task "xmult=targetscore 16531 hits 1 pcoord 1" with a seed of its own (100 x seed + its
#     number); the seconds from "begin" until the job's best score is 16,531 (a wait with the
#     condition "bestscore[j1]" at 16,531: task 0 reports the job's best, and a better score
#     goes to the master at once), and until every task has ended (in "pcoord 1" each task
#     searches until it holds the job's best score itself). Then the medians.
#     Goal: four tasks reach 16,531 in at most half the median time of one task.
#  2. a job of four exclusive sectors ("sectors * 4") of a Wagner tree swapped by TBR (seed 1),
#     each task running "xmult" on its sector: the seconds from "begin" to "Got results", the
#     length of the tree sent and of the combination of the tasks' best sector trees.
# When bench/parallel_tbr.sh is present (parallel TBR), it is run after these.
# With PSEARCH_SPREAD=N in the environment, a last part shows how far "pcoord 1" can go: the
# four tasks search independently (they share scores only, and no score below 16,531 exists),
# so four tasks take the fastest of four single searches. For s = 1 to N, the single search
# (no MPI) of each seed 100 x s + k, k = 0 to 3 (the seeds of task k in the four-task job of
# seed s): its rearrangements and CPU seconds to 16,531, then the median of one search (k = 0),
# the median of the fastest of the four, their ratio, and the fastest search of all against
# the median (the least any number of tasks could give).
# Usage: bench/parallel_search.sh [build folder]   (default build; builds the zem target there)
set -euo pipefail
target=zem
source "$(dirname "$0")/bench_setup.sh"
export LC_ALL=C UCX_LOG_LEVEL=error
zem=$build/zem
cp "$here/examples/zilla.dat" "$work/"
cd "$work"
mark='system cat /proc/uptime >> marks.txt ^'
# run_master POOL COMMANDS: one master with a pool of POOL tasks, its output in out.txt.
run_master() {
    timeout 1200 mpiexec -disable-auto-cleanup -n 1 "$zem" bground "log out.txt; $2" : \
        -n "$1" "$zem" mpi_slaveproc </dev/null >/dev/null 2>&1 || true
}
between() { awk -v a="$2" -v b="$3" 'NR == a { x = $1 } NR == b { y = $1 } END { printf "%.2f", y - x }' "$1"; }
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) printf "%.2f", v[int((NR + 1) / 2)]; else printf "-" }'; }

echo "Coordinated xmult (pcoord 1), seconds from begin:"
printf '%-5s %6s %14s %14s\n' seed tasks "to 16,531" "all ended"
: >one.txt
: >four.txt
for seed in 1 2 3 4 5; do
    for tasks in 1 4; do
        rm -f marks.txt out.txt
        run_master 4 "proc zilla.dat; macro=; var: b; $mark
pzem begin j1 $tasks / notrees = var: r; set r ($seed*100)+slavenum; rseed \"r\";
xmult=targetscore 16531 hits 1 pcoord 1; return;
pzem wait ((bestscore[j1] > 0) && (bestscore[j1] <= 16531)) j1;
$mark pzem wait j1; $mark set b bestscore[j1]; quote best 'b'; pzem get j1; zzz;"
        first=$(between marks.txt 1 2)
        all=$(between marks.txt 1 3)
        best=$(sed -n 's/^best //p' out.txt | tail -1)
        [ "${best:-0}" = 16531 ] || first="not reached ($best)"
        printf '%-5s %6s %14s %14s\n' "$seed" "$tasks" "$first" "$all"
        if [ "$tasks" = 1 ]; then echo "$first" >>one.txt; else echo "$first" >>four.txt; fi
    done
done
m1=$(median <one.txt)
m4=$(median <four.txt)
echo "median to 16,531: one task $m1 s, four tasks $m4 s" \
    "(ratio $(awk -v a="$m4" -v b="$m1" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'); goal 0.5 or less)"

echo
echo "Four exclusive sectors of a Wagner+TBR tree, each task running xmult:"
rm -f marks.txt out.txt
run_master 4 "proc zilla.dat; rseed 1; mult=rep 1 hold 1; $mark
pzem begin s1 4 /sectors * 4 0 = xmult; return; pzem get s1; $mark length; zzz;"
awk '/^Tree lengths/ { t = 1; h = 0; next } t && $1 ~ /^[0-9]+$/ { if (h++) for (i = 2; i <= NF; ++i) l[$1 + i - 2] = $i; n = $1 + NF - 2 }
     END { printf "tree sent %s, combination %s (tree %d)\n", l[0], l[n - 1], n - 1 }' out.txt
echo "begin to \"Got results\": $(between marks.txt 1 2) s"

if [ -n "${PSEARCH_SPREAD:-}" ]; then
    echo
    echo "Single searches to 16,531 (no MPI), seeds 100 x s + k: rearrangements (millions), CPU s"
    : >spread.txt
    for s in $(seq 1 "$PSEARCH_SPREAD"); do
        row="s=$s"
        for k in 0 1 2 3; do
            r=$((100 * s + k))
            timeout 1200 /usr/bin/time -f '%U %S' -o t.txt "$zem" bground "log one.txt; proc zilla.dat; rseed $r;
xmult=targetscore 16531 hits 1; zzz;" </dev/null >/dev/null 2>&1 || true
            cpu=$(awk '{ printf "%.2f", $1 + $2 }' t.txt)
            n=$(sed -n 's/^Total rearrangements examined: \([0-9,]*\).*/\1/p' one.txt | tr -d , | tail -1)
            grep -q '^Best score: 16531\.' one.txt || n="-"
            echo "$s $k ${n:--} $cpu" >>spread.txt
            row="$row  $r: $(awk -v n="${n:-0}" 'BEGIN { printf "%.0f", n / 1e6 }') $cpu"
        done
        echo "$row"
    done
    awk '$3 == "-" { bad++ } $3 != "-" { if (!($1 in m) || $3 + 0 < m[$1]) m[$1] = $3 + 0
                      if (!($1 in c) || $4 + 0 < c[$1]) c[$1] = $4 + 0
                      if ($2 == 0) { o[++n] = $3 + 0; oc[n] = $4 + 0 }
                      a[++na] = $3 + 0; if (!lo || $3 + 0 < lo) lo = $3 + 0 }
         function med(v, k,   i, j, t) { for (i = 1; i <= k; ++i) for (j = i + 1; j <= k; ++j) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t } return k % 2 ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2 }
         END { for (s in m) { f[++nf] = m[s]; fc[nf] = c[s] }
               mo = med(o, n); mf = med(f, nf); moc = med(oc, n); mfc = med(fc, nf); ma = med(a, na)
               printf "median of one search %.0fM rearrangements (%.2f s CPU), of the fastest of four %.0fM (%.2f s): ratio %.2f (%.2f by CPU)\n", mo / 1e6, moc, mf / 1e6, mfc, mf / mo, mfc / moc
               printf "fastest of all %d searches %.0fM: %.2f of their median%s\n", na, lo / 1e6, lo / ma, bad ? sprintf(" (%d did not reach 16,531)", bad) : "" }' spread.txt
fi

if [ -f "$here/bench/parallel_tbr.sh" ]; then
    echo
    bash "$here/bench/parallel_tbr.sh" "$build"
fi
