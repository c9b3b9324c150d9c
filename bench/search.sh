#!/usr/bin/env bash
# Times "mult" on the bundled 500-taxon matrix: one replication keeping one tree, ten keeping
# one tree each, and ten keeping ten trees each (seed 1). For each: the score reached, the
# search time (wall, and CPU: user + system), the peak memory of the process, rearrangements
# examined (the count "mult" prints as "Total rearrangements examined") and insertion
# candidates costed, each per CPU second and per wall second.
# Every figure is given for each kernel level the processor runs (ZEM_KERNELS=portable, avx2,
# avx512); the results must not differ between levels.
# Usage: bench/search.sh [build folder]   (default build; builds the bench_search target there)
set -euo pipefail
target=bench_search
source "$(dirname "$0")/bench_setup.sh"
for level in $(kernel_levels); do
export ZEM_KERNELS=$level
for options in "replications 1 hold 1" "replications 10 hold 1" "replications 10 hold 10"; do
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -v -o "$work/time.txt" \
            "$build/bench_search" "$here/examples/zilla.dat" "$options" 2>/dev/null >"$work/out.txt"
        # The peak resident set of the whole process, and its wall and CPU time.
        grep -v '^  peak memory' "$work/out.txt"
        awk -F': ' '/Maximum resident set size/ { printf "  peak memory (time -v):    %.1f MB\n", $2 / 1024 }
                    /User time/ { cpu += $2 } /System time/ { cpu += $2 }
                    /Elapsed \(wall clock\)/ { wall = $2 }
                    END { printf "  process time:             %s wall, %.2f s CPU\n", wall, cpu }' "$work/time.txt"
    else
        "$build/bench_search" "$here/examples/zilla.dat" "$options" 2>/dev/null
    fi
done
# The same ten replications under implied weighting (k = 10, set before the data are read) and
# under extended implied weighting with a weighting set per codon position.
for after in "" "xvodu =; xvodu ] / 1:2:3;"; do
    args=("$here/examples/zilla.dat" "replications 10 hold 1" "vodu =; vodu 10;" "$after")
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -v -o "$work/time.txt" "$build/bench_search" "${args[@]}" 2>/dev/null >"$work/out.txt"
        grep -v '^  peak memory' "$work/out.txt"
        awk -F': ' '/Maximum resident set size/ { printf "  peak memory (time -v):    %.1f MB\n", $2 / 1024 }
                    /Elapsed \(wall clock\)/ { print "  process wall time:        " $2 }' "$work/time.txt"
    else
        "$build/bench_search" "${args[@]}" 2>/dev/null
    fi
done
# Node-cluster Wagner trees: one Wagner tree for each seed from 1 to 5, built plainly and with
# node clusters from the 50th taxon on ("wcluster 50"): the mean score of the five trees and
# the CPU time of the builds themselves (the least of three runs of each seed, summed), since
# packing the data and storing the tree take as long as a build.
for options in "wagner replications 1 hold 1" "wagner replications 1 hold 1 wcluster 50"; do
    for seed in 1 2 3 4 5; do
        for run in 1 2 3; do
            "$build/bench_search" "$here/examples/zilla.dat" "$options" "" "" "$seed" 2>/dev/null |
                sed "s/^/$seed /"
        done
    done | awk -v opts="$options" '
        / score reached/ { score[$1] = $4 }
        / Wagner builds/ { if (!($1 in cpu) || $5 < cpu[$1]) cpu[$1] = $5 }
        END { for (s in score) { total += score[s]; n++; time += cpu[s] }
              printf "mult=%s, seeds 1-5:\n  mean score:               %.1f\n", opts, total / n
              printf "  Wagner builds:            %.4f s CPU (least of three runs, summed)\n", time }'
done
# The intersection filter of the node clusters: ten replications keeping one tree each, after
# "bbreak:inters;" and without it; the trees kept must be the same (compared from tree files
# saved by zem itself with the same seed).
for after in "" "bbreak:inters;"; do
    "$build/bench_search" "$here/examples/zilla.dat" "replications 10 hold 1" "" "$after" 2>/dev/null |
        grep -E '^mult|settings|score reached|search time'
done
ninja -C "$build" zem >/dev/null
for after in "" "bbreak:inters;"; do
    printf 'proc %s;\n%s\nrseed 1;\nmult=replications 10 hold 1;\ntsave *%s/trees%s.tre; save; tsave/;\n' \
        "$here/examples/zilla.dat" "$after" "$work" "${after:+_inters}" >"$work/case.run"
    "$build/zem" bground "proc $work/case.run; zzz;" </dev/null >/dev/null
done
cmp -s "$work/trees.tre" "$work/trees_inters.tre" && echo "  inters: same trees as without" ||
    echo "  inters: DIFFERENT trees from those without"
# Tree fusing: "tfuse" (the default five rounds, TBR after each) of the ten trees of
# "mult=replications 10 hold 1 keepall" (seed 1), read back from a tree file: the best of the
# ten, the score fusing reaches (it should be below that best) and the CPU time of the fusing,
# the least of three runs less the least of three runs that only read the data and the trees.
printf 'proc %s;\nrseed 1;\nmult=replications 10 hold 1 keepall;\ntsave *%s/ten.tre; save; tsave/;\n' \
    "$here/examples/zilla.dat" "$work" >"$work/ten.run"
"$build/zem" bground "proc $work/ten.run; zzz;" </dev/null >/dev/null 2>&1
printf 'proc %s;\nproc %s/ten.tre;\n' "$here/examples/zilla.dat" "$work" >"$work/read.run"
cp "$work/read.run" "$work/fuse.run"
printf 'length;\ntfuse;\n' >>"$work/fuse.run"
"$build/zem" bground "log stdout; proc $work/fuse.run; zzz;" </dev/null 2>/dev/null >"$work/fuse.txt"
least_cpu() {
    for run in 1 2 3; do
        /usr/bin/time -f "%U %S" -o "$work/cpu.txt" "$build/zem" bground "proc $1; zzz;" \
            </dev/null >/dev/null 2>&1
        awk '{ print $1 + $2 }' "$work/cpu.txt"
    done | sort -n | head -1
}
if [ -x /usr/bin/time ]; then
    fuse_cpu=$(least_cpu "$work/fuse.run")
    read_cpu=$(least_cpu "$work/read.run")
else
    fuse_cpu=0 read_cpu=0
fi
awk -v fuse="$fuse_cpu" -v read="$read_cpu" '
    /^ +0 +[0-9][0-9][0-9][0-9][0-9]/ { best = $2; for (i = 3; i <= NF; ++i) if ($i < best) best = $i }
    /trees retained, best score/ { fused = $NF; sub(/\.$/, "", fused) }
    END { printf "tfuse of the ten trees of mult=replications 10 hold 1 (seed 1):\n"
          printf "  best of the ten trees:    %s\n  score after fusing:       %s\n", best, fused
          printf "  fusing time:              %.2f s CPU\n", fuse - read }' "$work/fuse.txt"
done
# The ratchet from the tree of one replication keeping one tree, seeds 1 to 5, each stopping at
# a length of 16,534 or better ("findscore") or after 60 seconds ("timeout"): the CPU time of
# the ratchet (the process less a run of the replication alone), the score it ends with, the
# iterations run and the seconds per iteration; then the median time over the seeds.
ninja -C "$build" zem >/dev/null
cpu_of() {
    /usr/bin/time -f '%U %S' -o "$work/cpu.txt" "$build/zem" bground "log stdout; proc $1; zzz;" \
        </dev/null >"$work/ratchet.txt" 2>/dev/null
    awk '{ print $1 + $2 }' "$work/cpu.txt"
}
for seed in 1 2 3 4 5; do
    printf 'proc %s;\nhold 1000;\nrseed %s;\nmult=replications 1 hold 1;\n' \
        "$here/examples/zilla.dat" "$seed" >"$work/start.run"
    base=$(cpu_of "$work/start.run")
    cp "$work/start.run" "$work/case.run"
    printf 'timeout 0:01:00;\nratchet=iterations 100000 findscore 16534;\n' >>"$work/case.run"
    total=$(cpu_of "$work/case.run")
    iters=$(sed -n 's/^\([0-9]*\) ratchet iterations completed.*/\1/p' "$work/ratchet.txt")
    score=$(sed -n 's/^Saved [0-9]* trees of score \([0-9]*\).*/\1/p' "$work/ratchet.txt")
    awk -v s="$seed" -v b="$base" -v t="$total" -v i="$iters" -v sc="$score" 'BEGIN {
        r = t - b; if (r < 0) r = 0
        printf "ratchet on Zilla, seed %s: score %s after %s iterations, %.2f s CPU (%.3f s per iteration)%s\n",
               s, sc, i, r, i ? r / i : 0, sc <= 16534 ? "" : " (cap reached)" }'
done | tee "$work/ratchet_runs.txt"
median=$(awk '{ for (i = 1; i <= NF; ++i) if ($i == "CPU") print $(i - 2) }' "$work/ratchet_runs.txt" |
    sort -n | sed -n 3p)
echo "ratchet on Zilla: median time to 16,534 or better ${median} s CPU (seeds 1-5)"
