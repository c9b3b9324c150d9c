#!/usr/bin/env bash
# Parallel jobs against one task, over MPI (the master and a pool of tasks under mpiexec, the
# form the tests use), with the same seeds; wall seconds and the CPU seconds of the whole run
# (master, pool and tasks), and the ratio of each median to one task's:
#  1. Zilla (examples/zilla.dat: 500 taxa, shortest known length 16,531): for seeds 1 to
#     $SEEDS (5), a job of one task runs "xmult=targetscore 16531 hits 1", and jobs of 2 and 4
#     tasks the same with "pcoord M" for each M of $PCOORD ("1 3": scores shared; separate
#     fusers too, which need groups of 3 tasks at least), task k with seed 100 x seed + k: the
#     seconds from "begin" until the job's best score is 16,531 (a wait on "bestscore[j1]":
#     task 0 reports the job's best at once; a fuser, or a task alone, a better score of a
#     round of fusing as soon as it has it), and the seconds until the job's end. Goal: 4 tasks
#     in at most 0.6 times one task's median.
#  2. A 2,000-taxon matrix as hard as Zilla (simulated by bench/parallel_sim2000.R with
#     phangorn's simSeq, seed kept there; made once in $SIM_DIR): for seeds 1 to $SIM_SEEDS
#     (3) one task runs "xmult=$SIM_XMULT" to its end, its best score the target; then, timed
#     alike, a job of one task and jobs of 4 and 8 tasks run "xmult=targetscore BEST $SIM_XMULT
#     [pcoord M]" (task k with seed 100 x seed + k, so the task alone searches as the first run
#     did) until the job holds that score: the master then stops the job (SIM_END=1 waits
#     instead for the tasks to agree on the end, the figure "end"). The ratios divide by the
#     task alone's first reach of the score, not by its whole run (which goes on searching
#     after it, until its hits are made: a median 0.21 of that run reaches the score already).
#     Medians over the seeds. Goals: 4 tasks in at most 0.4 times one task's median, 8 in at
#     most 0.25.
#  3. Parallel TBR on that matrix: for seeds 1 to $SIM_SEEDS a Wagner tree swapped by a job of
#     one task (the serial TBR of "bbreak") and by a job of 4 tasks ("pzem again ... /swap
#     0"): task 0's seconds (ZEM_PTBR_TIME), both scores, and whether serial TBR finds a
#     better tree from the parallel one (it must not: a TBR optimum). Goal: 0.5 or less. Then
#     the same from a random tree ("randtrees 1"), an added line: a swap of thousands of moves
#     instead of tens, where a systematist would use parallel TBR.
#     With PTBR_PROFILE=1, each parallel run's tasks say where their run went (their clips,
#     their waits for verdicts and for changes, task 0's cycles: see bench/README.md).
# Beside the jobs of parts 1 and 2, the median seconds of "pzem begin" (the tasks started, their
# data sent, unpacked and acknowledged): the share of a run that is not search.
# The load average is printed before each part: the machine may be shared.
# Usage: bench/parallel_speed.sh [build folder]   (PARTS="1 2 3" chooses the parts, SIM_TASKS="4 8"
# the job sizes of part 2, PTBR_SWAP="+0" part 3 with task 0 a controller that does not swap;
# ZEM_BIN names a program to measure instead of the build's, e.g. an earlier version's)
set -euo pipefail
target=zem
source "$(dirname "$0")/bench_setup.sh"
export LC_ALL=C UCX_LOG_LEVEL=error
zem=${ZEM_BIN:-$build/zem}
SEEDS=${SEEDS:-5}
SIM_SEEDS=${SIM_SEEDS:-3}
PCOORD=${PCOORD:-1 3}
SIM_XMULT=${SIM_XMULT:-hits 2}
SIM_TASKS=${SIM_TASKS:-4 8}
SIM_DIR=${SIM_DIR:-$build/bench_parallel}
SIM_END=${SIM_END:-0}
PARTS=${PARTS:-1 2 3}
PTBR_PROFILE=${PTBR_PROFILE:-0}
PTBR_SWAP=${PTBR_SWAP:-0}
cp "$here/examples/zilla.dat" "$work/"
cd "$work"
load() { echo "(load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores)"; }
mark='system cat /proc/uptime >> marks.txt ^'
between() { awk -v a="$2" -v b="$3" 'NR == a { x = $1 } NR == b { y = $1 } END { printf "%.2f", y - x }' "$1"; }
median() { { grep -v '^-' || true; } | sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) printf "%.2f", v[(NR + 1) / 2]; else if (NR) printf "%.2f", (v[NR / 2] + v[NR / 2 + 1]) / 2; else printf "-" }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0 && a != "-") printf "%.2f", a / b; else printf "-" }'; }
# run POOL COMMANDS: one master with a pool of POOL, its log in out.txt; the run's CPU seconds
# (all its processes) in cpu.txt.
run() {
    rm -f marks.txt out.txt
    ZEMTEST=speed-$$ /usr/bin/time -f '%U %S' -o t.txt timeout 3600 mpiexec -disable-auto-cleanup \
        -n 1 "$zem" bground "log out.txt; $2" : -n "$1" "$zem" mpi_slaveproc </dev/null >/dev/null 2>&1 || true
    awk '{ printf "%.2f\n", $1 + $2 }' t.txt >cpu.txt
}
# reach POOL TASKS DATA SEED XMULT TARGET [stop]: a job of TASKS reaching TARGET; "seconds cpu
# best begin end", begin the seconds of "pzem begin" (the tasks had, unpacked and acknowledged
# their data), end those until every task had ended its search (the tasks that did not reach the
# target themselves go on until they agree on the end), or, with "stop", until the master
# stopped the job once its best had reached the target (end then says nothing of the end).
reach() {
    local halt=""
    [ "${7:-}" = stop ] && halt="pzem stop j1;"
    run "$1" "proc $3; macro=; var: b; $mark
pzem begin j1 $2 / notrees = var: r; set r ($4*100)+slavenum; rseed \"r\";
xmult=$5; return; $mark
pzem wait ((bestscore[j1] > 0) && (bestscore[j1] <= $6)) j1; $mark $halt
pzem wait j1; $mark set b bestscore[j1]; quote best 'b'; pzem get j1; zzz;"
    local best
    best=$(sed -n 's/^best //p' out.txt | tail -1)
    if [ "${best%.*}" = "$6" ] || awk -v b="${best:-0}" -v t="$6" 'BEGIN { exit !(b > 0 && b <= t) }'; then
        echo "$(between marks.txt 1 3) $(cat cpu.txt) $best $(between marks.txt 1 2) $(between marks.txt 1 4)"
    else
        echo "- $(cat cpu.txt) ${best:--} $(between marks.txt 1 2) $(between marks.txt 1 4)"
    fi
}

# summary ONE LABEL FILE: the medians of the runs in FILE ("seconds cpu score [begin [end]]"
# lines) and their ratios to those of ONE (one task's runs), the medians of the seconds "pzem
# begin" took (start-up and data) and of those until the job's end where the runs say, the
# runs' seconds and scores.
summary() {
    local w1 c1 w c b e
    w1=$(awk '{ print $1 }' "$1" | median)
    c1=$(awk '{ print $2 }' "$1" | median)
    w=$(awk '{ print $1 }' "$3" | median)
    c=$(awk '{ print $2 }' "$3" | median)
    b=$(awk 'NF >= 4 { print $4 }' "$3" | median)
    e=$(awk 'NF >= 5 { print $5 }' "$3" | median)
    printf '%s: %s s (ratio %s), CPU %s s (ratio %s), begin %s s, end %s s; runs (s/score): %s\n' \
        "$2" "$w" "$(ratio "$w" "$w1")" "$c" "$(ratio "$c" "$c1")" "$b" "$e" \
        "$(awk '{ printf "%s/%s ", $1, $3 }' "$3")"
}
# Separate fusers need groups of three tasks at least.
counts_for() { if [ "$1" = 3 ]; then echo "${@:2}" | tr ' ' '\n' | awk '$1 >= 3' | tr '\n' ' '; else echo "${@:2}"; fi; }

if [[ " $PARTS " == *" 1 "* ]]; then
    echo "1. Zilla, xmult to 16,531 from begin, medians over $SEEDS seeds $(load)"
    : >z.1
    for seed in $(seq 1 "$SEEDS"); do
        reach 4 1 zilla.dat "$seed" "targetscore 16531 hits 1" 16531 >>z.1
    done
    summary z.1 "1 task" z.1
    for m in $PCOORD; do
        for tasks in $(counts_for "$m" 2 4); do
            : >"z$m.$tasks"
            for seed in $(seq 1 "$SEEDS"); do
                reach 4 "$tasks" zilla.dat "$seed" "targetscore 16531 hits 1 pcoord $m" 16531 >>"z$m.$tasks"
            done
            summary z.1 "pcoord $m, $tasks tasks" "z$m.$tasks"
        done
    done
    echo "goal: 4 tasks at most 0.6 $(load)"
    echo
fi

sim=$SIM_DIR/sim2000.dat
if [[ " $PARTS " == *" 2 "* || " $PARTS " == *" 3 "* ]] && [ ! -f "$sim" ]; then
    mkdir -p "$SIM_DIR"
    Rscript "$here/bench/parallel_sim2000.R" "$sim" >/dev/null 2>&1
fi
[ -f "$sim" ] && cp "$sim" sim2000.dat

if [[ " $PARTS " == *" 2 "* ]]; then
    echo "2. 2,000 simulated taxa: one task's xmult ($SIM_XMULT), then 1, 4 and 8 tasks to its score $(load)"
    : >s.1
    for seed in $(seq 1 "$SIM_SEEDS"); do
        run 8 "proc sim2000.dat; macro=; var: b; $mark
pzem begin j1 1 / notrees = rseed $((seed * 100)); xmult=$SIM_XMULT; return; pzem wait j1; $mark
set b bestscore[j1]; quote best 'b'; pzem get j1; zzz;"
        best=$(sed -n 's/^best //p' out.txt | tail -1)
        echo "$(between marks.txt 1 2) $(cat cpu.txt) ${best%.*}" >>s.1
    done
    summary s.1 "1 task, whole run" s.1
    # The task alone again, timed as the jobs are: until it first holds its own best score.
    : >s.first
    for seed in $(seq 1 "$SIM_SEEDS"); do
        best=$(awk -v k="$seed" 'NR == k { print $3 }' s.1)
        reach 8 1 sim2000.dat "$seed" "targetscore $best $SIM_XMULT" "$best" \
            $([ "$SIM_END" = 1 ] || echo stop) >>s.first
    done
    summary s.first "1 task, first reach" s.first
    for m in $PCOORD; do
        for tasks in $SIM_TASKS; do
            : >"s$m.$tasks"
            for seed in $(seq 1 "$SIM_SEEDS"); do
                best=$(awk -v k="$seed" 'NR == k { print $3 }' s.1)
                reach 8 "$tasks" sim2000.dat "$seed" "targetscore $best $SIM_XMULT pcoord $m" "$best" \
                    $([ "$SIM_END" = 1 ] || echo stop) >>"s$m.$tasks"
            done
            summary s.first "pcoord $m, $tasks tasks" "s$m.$tasks"
        done
    done
    [ "$SIM_END" = 1 ] || echo "(each job stopped by the master once its best held the target: end is that stop)"
    echo "goals: 4 tasks at most 0.4, 8 at most 0.25 $(load)"
    echo
fi

# ptbr_part START LABEL: part 3 for one kind of starting tree (START makes it, after "rseed
# SEED"): per seed the tree swapped by a job of one task and by one of 4, task 0's seconds, both
# scores, and serial TBR from the parallel result; then the medians and their ratio.
ptbr_part() {
    echo "3. Parallel TBR of $2 of the 2,000 simulated taxa, 4 tasks against serial $(load)"
    : >serial.times
    : >parallel.times
    for seed in $(seq 1 "$SIM_SEEDS"); do
        for tasks in 1 4; do
            ZEM_PTBR_TIME=1 run 4 "proc sim2000.dat; hold 10; rseed $seed; $1;
pzem begin p1 $tasks = return; pzem wait p1; pzem again p1 /swap $PTBR_SWAP = return text; pzem get p1;
tchoose 1; bbreak=nomulpars; zzz;"
            secs=$(sed -n 's/.*P-TBR task 0: \([0-9.]*\) s.*/\1/p' out.txt | tail -1)
            score=$(sed -n 's/.*Parallel TBR-swapper, score \([0-9.]*\).*/\1/p' out.txt | tail -1)
            again=$(sed -n 's/^Best score (TBR): \([0-9.]*\)\..*/\1/p' out.txt | tail -1)
            if [ "$tasks" = 1 ]; then
                echo "${secs:--}" >>serial.times
                s_secs=$secs s_score=$score
            else
                echo "${secs:--}" >>parallel.times
                printf 'seed %s: serial %s s (score %s), parallel %s s (score %s; serial TBR from it: %s)\n' \
                    "$seed" "${s_secs:--}" "${s_score:--}" "${secs:--}" "${score:--}" "${again:--}"
                if [ "$PTBR_PROFILE" = 1 ]; then
                    sed -n 's/^ *\(P-TBR profile .*[^ ]\) *$/    \1/p' out.txt
                fi
            fi
        done
    done
    s=$(median <serial.times)
    p=$(median <parallel.times)
    echo "median: serial $s s, parallel $p s, ratio $(ratio "$p" "$s") (goal 0.5 or less) $(load)"
}

if [[ " $PARTS " == *" 3 "* ]]; then
    ptbr_part "mult=wagner rep 1 hold 1" "a Wagner tree"
    # A random tree is far from the optimum: thousands of moves, the swap parallel TBR is for.
    ptbr_part "randtrees 1" "a random tree (added line: a heavier swap)"
fi
