# Sourced by the sector tests. sector_check FILE JOB: reads the output of a sector job JOB
# whose monitor was shown by "pzem wait" and whose results were got and scored ("length" or
# "score", tree 0 the tree the sectors came from, the combination of an exclusive-sector job
# last), and says whether the score every task reported (its whole tree's: the sector's own
# plus what lies outside it) is the score the master finds for one of the trees returned, the
# best of them that of the best task, and whether the last tree is no worse than tree 0.
sector_check() {
    awk -v job="$2" '
    $1 == job && $2 ~ /^[0-9]+\/[0-9]+$/ { rep[++ntasks] = $(NF - 1) + 0 }
    /^Tree lengths|^Adjusted homoplasy/ { table = 1; head = 0; next }
    table && NF == 0 && head > 1 { table = 0 }
    table && $1 ~ /^[0-9]+$/ { if (head++) for (i = 2; i <= NF; ++i) sc[$1 + i - 2] = $i + 0; last = $1 + NF - 2 }
    END {
        found = ntasks > 0; best = ""
        for (t = 1; t <= ntasks; ++t) {
            hit = 0
            for (i = 1; i < last; ++i) if (sc[i] - rep[t] < 1e-4 && rep[t] - sc[i] < 1e-4) hit = 1
            if (!hit) found = 0
            if (best == "" || rep[t] < best) best = rep[t]
        }
        low = ""; for (i = 1; i < last; ++i) if (low == "" || sc[i] < low) low = sc[i]
        printf "%d tasks: ", ntasks
        print found ? "each score reported is that of a returned tree" : "a score reported is of no returned tree"
        print (low - best < 1e-4 && best - low < 1e-4) ? "the best returned tree is the best task'"'"'s" : "the best returned tree is not the best task'"'"'s"
        print sc[last] <= sc[0] + 1e-4 ? "the last tree is no worse than the tree sent" : "the last tree is worse than the tree sent"
    }' "$1"
}
