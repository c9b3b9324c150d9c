# Sourced by the tests of jobs under constraints (after _mpi.sh or _pvm.sh): on 56 taxa
# (Loconte 1991), with positive and negative groups and a tree constraint together, floating
# ("==") and not ("=", every taxon placed), a master makes a tree and starts
#  - a parallel TBR job ("swap 0"): the tree it gets back must keep the constraints;
#  - a job of one task that swaps the master's tree ("bbreak=spr"), which the master then swaps
#    itself: the task's search must end as the master's does, and its "mono *" of the tree
#    be the master's.
# constraint_jobs RUN [MODE]: RUN (a master) with the commands, MODE ("pzem pvm;") after the
# data; prints the summary.
constraint_jobs() {
    local run=$1 mode=${2:-} floating fixed all="" t
    for ((t = 10; t < 56; ++t)); do all="$all $t"; done
    floating="force +[20 21 22 23] -[30 31] == (0 (1 2) (3 4 5) (6 7 8 9));"
    fixed="force +[20 21 22 23] -[30 31] = (0 (1 2) (3 4 5) (6 7 8 9)$all);"
    local kind setting
    for kind in floating fixed; do
        setting=${!kind}
        echo "=== $kind tree, groups"
        "$run" "proc _sector_loconte56.dat; $mode $setting constrain=; rseed 3;
mult=rep 1 hold 1 wagner; keep 1; hold 100;
pzem begin p1 3 /swap 0 = return; pzem get p1; quote PTBR; score; mono -;
keep 1; quote MASTER; mono *; pzem begin b1 1 = quote TASK; mono *; bbreak=spr; return text notrees;
pzem get b1; quote SERIAL; bbreak=spr; zzz;" | awk '
            /^PTBR/ { p = 1; next }
            p && /^Tree lengths/ { lengths = 1 }
            p && /^Tree.s. violating/ { lengths = 0 }
            p && lengths && substr($0, 1, 9) ~ /[0-9]/ { trees += NF - 1 }
            p && /^ +[0-9]+ / { for (i = 2; i <= NF; ++i) broken += $i == "X" }
            /^MASTER/ { p = 0; m = 1; next }
            m && /constraints fulfilled/ { master_mono = $0; m = 0 }
            /^ +TASK/ { t = 1; next }
            t && /constraints fulfilled/ { sub(/^ +/, ""); task_mono = $0; t = 0 }
            /^ +Best score/ { sub(/^ +/, ""); task_best = $0 }
            /^SERIAL/ { s = 1; next }
            s && /^Best score/ { serial_best = $0 }
            /Tree constraints|SOME ERROR/ { print "refused: " $0 }
            END {
                printf "parallel TBR: %d trees in memory after the job, %d breaking the constraints\n", trees, broken
                print "master: " (master_mono == "" ? "(nothing)" : master_mono)
                print (task_mono == master_mono ? "the task says the same" : "the task says: " task_mono)
                print "serial: " (serial_best == "" ? "(nothing)" : serial_best)
                print (task_best == serial_best ? "the task ends the same" : "the task ends: " task_best)
            }'
    done
}
