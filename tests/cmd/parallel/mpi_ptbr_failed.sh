# An error inside a run of parallel TBR over MPI (a pool of three). In job e1 only task 1 holds
# a constraint of monophyly that includes the outgroup (set by its own instructions), which the
# search preparation of the run refuses: task 1 stops in error and tells task 0, task 0 ends
# the run for the others and reports its score, and the job ends ("pzem wait" returns) with
# task 1 in error. Claims hold whatever the timing.
# Job a1 swaps under auto-weighted optimization with a move limit set by the first
# instructions of every task ("bbreak: limit 1"): as serial "bbreak" under auto-weighting,
# parallel TBR keeps no move limit there, so the tasks end with one tree that serial TBR
# without a limit cannot shorten (fourteen taxa of Asher 2005).
source ./_mpi.sh
source ./_ptbr_check.sh
{
    zem_mpi 3 "proc _sector_loconte56.dat; hold 20; rseed 3; randtrees 1; length;
pzem begin e1 3 = macro=; if (slavenum == 1) force +[0 1]; constrain=; end; return;
pzem wait e1;
pzem again e1 /swap 0 = return text; pzem wait e1; pzem get e1; tchoose 1; length; zzz;"
} >e1.txt
by_task <e1.txt | awk '
    /^P-ZEM: starting again job/ { again = 1 }
    again && $1 == "e1" && $2 ~ /^[0-9]\// { split($2, t, "/"); printf "task %s: %s\n", t[1], $3 }
    /TEXT-BUFFER FROM TASK/ { task = $NF }
    /Some constraints for monophyly/ { sub(/^ +/, ""); print "task " task " " $0 }
    /Parallel TBR-swapper, score/ { ++reports; score = $NF; sub(":", "", task); by = task }
    /^Tree lengths/ { ++table; head = 0; next }
    table && $1 ~ /^[0-9]+$/ && head++ == 1 { len[table] = $2 }
    END {
        print reports == 1 && by == 0 ? "task 0 reported the score" : "reports: " reports + 0
        print len[2] == score ? "the tree got is of the length task 0 reported" : "the tree got differs from the reported length"
        print len[2] + 0 <= len[1] + 0 ? "it is not longer than the start tree" : "it is longer than the start tree"
    }'
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
cp "$src/tests/data/sectsch_autowt14.dat" autowt14.dat
export ZEM_PTBR_CHECK=1
zem_mpi 3 "proc autowt14.dat; vodu + 3; hold 20; quote === a1: limit 1, auto-weighted; keep 0;
rseed 3; randtrees 1; pzem begin a1 3 = bbreak: limit 1; return; pzem wait a1;
pzem again a1 /swap 0 = return text; pzem get a1; tchoose 1; bbreak=nomulpars; zzz;" >a1.txt
grep -i "sorry\|error" a1.txt
ptbr_same <a1.txt
