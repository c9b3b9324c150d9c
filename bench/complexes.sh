#!/usr/bin/env bash
# Times the conversion of character complexes and the generation of data on a matrix made here:
# 500 taxa, 100 complexes of a superordinate ("sup_c<k>", absent in about a fifth of the taxa)
# with two or three subordinates of two or three states, and 50 ordinary characters. Figures:
# "smatrix &" (conversion), "smatrix &+" (conversion and the minimum of every converted
# character by a search on it alone), and "xread +" making a 500 x 10,000 matrix of 4 states
# evolved on a random tree. Each is the best of five runs of ZEM that read the matrix and run
# the command R times less the best of five that only read it R times, divided by R (R = 10
# for the conversion, 2 for the others), in wall time and in CPU time (user + system, from
# bash's times, which come from getrusage of the child). Goals: "smatrix &" 50 ms or less,
# "smatrix &+" 2 s or less, "xread +" 0.5 s or less.
# Usage: bench/complexes.sh [path to zem]   (default build/zem)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
zem=${1:-$here/build/zem}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

awk 'BEGIN {
    srand(49); ntax = 500; nplain = 50; k = 0
    for (c = 0; c < 100; ++c) {
        sup = k++; name[sup] = sprintf("sup_c%03d", c); states[sup] = "absent present"; role[sup] = -1
        nsub = 2 + int(rand() * 2)
        for (s = 0; s < nsub; ++s) {
            j = k++; name[j] = sprintf("sub_c%03d_s%d", c, s); m = 2 + int(rand() * 2); nst[j] = m
            states[j] = m == 2 ? "p q" : "p q r"; role[j] = sup
        }
    }
    for (c = 0; c < nplain; ++c) { j = k++; name[j] = "plain" c; states[j] = "a b"; role[j] = -2 }
    print "nstates 32;"
    print "xread \x27complexes for the benchmark\x27"
    print k, ntax
    for (t = 0; t < ntax; ++t) {
        row = ""
        for (j = 0; j < k; ++j) {
            if (role[j] == -1) { present[j] = t == 0 ? 0 : (rand() < 0.8); row = row present[j] }
            else if (role[j] == -2) row = row int(rand() * 2)
            else row = row (present[role[j]] ? int(rand() * nst[j]) : "?")
        }
        print "T" t, row
    }
    print ";"
    print "cnames"
    for (j = 0; j < k; ++j) print "{" j, name[j], states[j] ";"
    print ";"
}' >complexes.dat

# Best wall and CPU seconds of five runs of the commands.
best_of_five() {
    local best_wall="" best_cpu=""
    for _ in 1 2 3 4 5; do
        local t
        t=$( { TIMEFORMAT='%R %U %S'; time "$zem" bground "$1 zzz;" </dev/null >/dev/null 2>&1; } 2>&1 )
        read -r wall user sys <<<"$t"
        local cpu
        cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')
        if [ -z "$best_wall" ] || awk -v a="$wall" -v b="$best_wall" 'BEGIN { exit !(a < b) }'; then best_wall=$wall; fi
        if [ -z "$best_cpu" ] || awk -v a="$cpu" -v b="$best_cpu" 'BEGIN { exit !(a < b) }'; then best_cpu=$cpu; fi
    done
    echo "$best_wall $best_cpu"
}

# report label repetitions base command: the commands after the base, per repetition.
report() {
    local label=$1 reps=$2 base="" with=""
    for _ in $(seq "$reps"); do
        base+="$3 "
        with+="$3 $4 "
    done
    read -r bw bc <<<"$(best_of_five "mxram 200; $base")"
    read -r ww wc <<<"$(best_of_five "mxram 200; $with")"
    awk -v l="$label" -v n="$reps" -v bw="$bw" -v bc="$bc" -v ww="$ww" -v wc="$wc" \
        'BEGIN { printf "%-44s wall %8.1f ms   CPU %8.1f ms\n", l, (ww - bw) * 1000 / n, (wc - bc) * 1000 / n }'
}

load="proc complexes.dat;"
# The commands must work before they are timed.
for check in "smatrix &;|Converted 100 character complexes" "smatrix &+;|Converted 100 character complexes" \
             "rseed 1; randtrees 1; xread + 0 50 10000 4;|Matrix (10000x500"; do
    "$zem" bground "log stdout; mxram 200; $load ${check%%|*} zzz;" </dev/null 2>/dev/null | grep -q "${check#*|}" \
        || { echo "bench/complexes.sh: \"${check%%|*}\" failed" >&2; exit 1; }
done
echo "matrix: 500 taxa, 100 complexes (2-3 subordinates of 2-3 states), 50 ordinary characters"
report 'smatrix & (conversion)' 10 "$load" "smatrix &;"
report 'smatrix &+ (conversion, minima by searches)' 2 "$load" "smatrix &+;"
report 'xread + (500 x 10,000, 4 states, P = 50)' 2 "$load rseed 1; randtrees 1;" \
    "xread + 0 50 10000 4;"
