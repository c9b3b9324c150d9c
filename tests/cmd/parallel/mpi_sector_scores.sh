# Scores of exclusive-sector jobs over MPI on 56 taxa (Loconte 1991), a Wagner tree (seed 1),
# four sectors for four tasks:
#  1. each task, before any search, reads its sector tree's score ("length[0]", of its reduced
#     data) and "deltascore" (what lies outside the sector): the master gets both ("slaveget")
#     and finds that they add up to the whole tree's length, for every task;
#  2. the tasks run "xmult"; the master's lengths of the tree sent, of the tasks' trees grafted
#     back and of the combination (the last tree) equal those phangorn's parsimony() gives
#     them (tests/oracle/sector_lengths.tsv, from make_sector_lengths.R).
source ./_mpi.sh
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
zem_mpi 4 "proc _sector_loconte56.dat; macro=; hold 100; rseed 1; mult=rep 1 hold 1 wagner;
var: w m[4] d[4] k; set w length[0];
pzem begin s1 4 /sectors * 4 0 = var: a b; set a length[0]; set b deltascore; return;
pzem wait s1; slaveget [s1] m a; slaveget [s1] d b;
loop 0 3 set k 'm[#1]'+'d[#1]'; if ('k' == 'w') quote task #1: sector plus deltascore is the whole length; else quote task #1: 'm[#1]' plus 'd[#1]' is not 'w'; end; stop;
pzem kill s1; zzz;" | grep "^task"
zem_mpi 4 "proc _sector_loconte56.dat; hold 100; rseed 1; mult=rep 1 hold 1 wagner;
pzem begin s1 4 /sectors * 4 0 = xmult; return; pzem get s1; length; zzz;" >job.txt
awk 'NR == FNR { if (FNR > 1) want[$1] = $2; next }
     /^Tree lengths/ { table = 1; head = 0; next }
     table && $1 ~ /^[0-9]+$/ { if (head++) for (i = 2; i <= NF; ++i) got[$1 + i - 2] = $i }
     END {
        n = 0; same = 1
        for (t in want) { ++n; if (!(t in got) || got[t] != want[t]) same = 0 }
        for (t in got) if (!(t in want)) same = 0
        print n " trees: " (same ? "every length is phangorn'"'"'s" : "lengths differ from phangorn'"'"'s")
     }' "$src/tests/oracle/sector_lengths.tsv" job.txt
