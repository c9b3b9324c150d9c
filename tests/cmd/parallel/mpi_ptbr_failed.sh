# An error inside a run of parallel TBR over MPI (a pool of three). In job e1 only task 1 works
# under auto-weighted optimization with a move limit (set by its own instructions), which
# parallel TBR refuses: task 1 stops in error and tells task 0, task 0 ends the run for the
# others and reports its score, and the job ends ("pzem wait" returns) with task 1 in error.
# In job a1 every task refuses (auto-weighting and the limit set by the first instructions of
# every task); after "vodu -" the next run of the same tasks swaps normally: the notices of
# the refused run are passed over. Claims hold whatever the timing.
source ./_mpi.sh
source ./_ptbr_check.sh
{
    zem_mpi 3 "proc _sector_loconte56.dat; hold 20; rseed 3; randtrees 1; length;
pzem begin e1 3 = macro=; if (slavenum == 1) vodu + 3; bbreak: limit 1; end; return;
pzem wait e1;
pzem again e1 /swap 0 = return text; pzem wait e1; pzem get e1; tchoose 1; length; zzz;"
} >e1.txt
by_task <e1.txt | awk '
    /^P-ZEM: starting again job/ { again = 1 }
    again && $1 == "e1" && $2 ~ /^[0-9]\// { split($2, t, "/"); printf "task %s: %s\n", t[1], $3 }
    /TEXT-BUFFER FROM TASK/ { task = $NF }
    /Sorry, parallel TBR/ { sub(/^ +/, ""); print "task " task " " $0 }
    /Parallel TBR-swapper, score/ { ++reports; score = $NF; sub(":", "", task); by = task }
    /^Tree lengths/ { ++table; head = 0; next }
    table && $1 ~ /^[0-9]+$/ && head++ == 1 { len[table] = $2 }
    END {
        print reports == 1 && by == 0 ? "task 0 reported the score" : "reports: " reports + 0
        print len[2] == score ? "the tree got is of the length task 0 reported" : "the tree got differs from the reported length"
        print len[2] + 0 <= len[1] + 0 ? "it is not longer than the start tree" : "it is longer than the start tree"
    }'
zem_mpi 3 "proc _sector_loconte56.dat; hold 20; rseed 3; randtrees 1;
pzem begin a1 3 = vodu + 3; bbreak: limit 1; return; pzem wait a1;
pzem again a1 /swap 0 = return; pzem wait a1;
pzem again a1 = vodu -; bbreak: nolimit; return; pzem wait a1;
pzem again a1 /swap 0 = return text; pzem get a1;
tchoose 1; length; bbreak=nomulpars; length; zzz;" >a1.txt
awk '/^Job +Task/ { ++w } w == 2 && $1 == "a1" && $2 ~ /^[0-9]\// { print "refused run, task " $2 ": " $3 }' a1.txt |
    sed 's/\/.*:/:/'
ptbr_check a1.txt
