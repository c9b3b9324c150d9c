# Sector jobs over MPI on 56 taxa (Loconte 1991) with three taxa inactive: the master sets each
# sector up on its tree in the numbering of the active taxa, and each task's score (its whole
# tree's) must be the length the master finds for a tree the task returned:
#  1. random sectors of 12 taxa for three tasks, all from one tree;
#  2. random sectors from three trees, each task its own tree (a second task's sector once made
#     the master read the already packed trees as whole-data trees and stop);
#  3. four exclusive sectors and their combination (_sector_check.sh).
source ./_mpi.sh
source ./_sector_check.sh
# each_score_returned FILE JOB BEFORE: every score a task of JOB reported is the length of one
# of the trees from BEFORE on.
each_score_returned() {
    awk -v job="$2" -v before="$3" '
    $1 == job && $2 ~ /^[0-9]+\/[0-9]+$/ { rep[++n] = $(NF - 1) + 0 }
    /^Tree lengths/ { table = 1; head = 0; next }
    table && $1 ~ /^[0-9]+$/ { if (head++) for (i = 2; i <= NF; ++i) sc[$1 + i - 2] = $i + 0; last = $1 + NF - 2 }
    END {
        ok = n > 0
        for (t = 1; t <= n; ++t) { hit = 0; for (i = before; i <= last; ++i) if (sc[i] == rep[t]) hit = 1; if (!hit) ok = 0 }
        print n " tasks: " (ok ? "each score reported is that of a returned tree" : "a score reported is of no returned tree")
    }' "$1"
}
data="proc _sector_loconte56.dat; hold 100; rseed 1; taxcode - 3 20 41;"
zem_mpi 3 "$data mult=rep 1 hold 1 wagner;
pzem begin r1 3 /sectors 12 0 = mult=rep 1 hold 2; return; pzem wait r1; pzem get r1; length;" >r1.txt
grep -E "inactive taxa|Spawned" r1.txt
each_score_returned r1.txt r1 1
zem_mpi 3 "$data mult=rep 3 hold 3 wagner keepall;
pzem begin r2 3 /sectors 12 0 1 2 = mult=rep 1 hold 2; return; pzem wait r2; pzem get r2; length;" >r2.txt
grep -E "Spawned" r2.txt
each_score_returned r2.txt r2 3
zem_mpi 4 "$data mult=rep 1 hold 1 wagner;
pzem begin s1 4 /sectors * 4 0 = mult=rep 2; return; pzem wait s1; pzem get s1; length;" >s1.txt
grep -E "Combined" s1.txt
sector_check s1.txt s1
