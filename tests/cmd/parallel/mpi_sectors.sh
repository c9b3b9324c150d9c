# Sector jobs over MPI on 56 taxa (Loconte 1991), a pool of four tasks, from a Wagner tree:
#  1. four exclusive sectors, each task searching its sector as a reduced data set and
#     returning its trees grafted back into the whole tree; "get" combines the best sector
#     trees into one more tree ("Combination_s1_4_sectors"), shorter than the tree sent;
#  2. a list of two of four exclusive sectors: two tasks, each best sector tree also kept
#     twice in "TreeSector_%i_x1", the combination of the two merges;
#  3. random sectors of 12 taxa for three tasks, all from the one tree;
#  4. the diameter sector of 4 branches around node 60, one task, and of 3 branches, whose
#     task shows its sector tree: "ROOT" for the rest of the tree, the taxa of the sector,
#     and "HTU_%i" (the master's node) for each subtree cut off;
#  5. the refusal of a single sector of three taxa;
#  6. four exclusive sectors spied once the tasks wait at their "return" (each task's score
#     is the whole tree's: the sector's own plus what lies outside it), the spied trees
#     grafted and combined as get does them (the time of the wait shown as H:MM:SS);
#  7. ten characters made Sankoff: each task's cost vectors of the border terminals arrive
#     with its sector, so the scores the tasks report are the lengths the master finds for
#     their trees (the tasks given 16 MB, as a sector's share of the estimate is too little).
source ./_mpi.sh
zem_mpi 4 "proc _sector_loconte56.dat; hold 100; rseed 1; mult=rep 1 hold 1 wagner;
pzem begin s1 4 /sectors * 4 0 = xmult; return;
pzem get s1; tgroup; length;
keep 1; pzem begin x1 /sectors * 4 [1 3] 0 = mult=rep 1; return;
pzem get x1; tgroup; length;
keep 1; pzem begin r1 3 /sectors 12 0 = mult=rep 1 hold 2; return;
pzem get r1; length;
keep 1; pzem begin d1 / trees 1 0 / sectors d 60 4 = mult; return; pzem get d1; length;
keep 1; pzem begin d2 / trees 1 0 / sectors d 60 3 = tplot; return text; pzem get d2;
keep 1; pzem begin c1 / sectors ! 70 0 = mult; return;"
zem_mpi 4 "proc _sector_loconte56.dat; hold 100; rseed 1; mult=rep 1 hold 1 wagner;
pzem begin s1 4 /sectors * 4 0 = xmult; return; pzem wait s1; pzem spy s1; tgroup; length;
pzem get s1; length 18;" | sed -E 's/^[0-9]+:[0-9]{2}:[0-9]{2} /H:MM:SS /'
zem_mpi 4 "proc _sector_loconte56.dat; hold 100; rseed 1; costs 0 1 2 3 4 5 6 7 8 9 = 0/1 2
0/2 3 1/2 1; ccode ( 0.9; mult=rep 1 hold 1 wagner; length;
pzem begin s1 4 / ram 16 / sectors * 4 0 = xmult; return; pzem wait s1; pzem get s1; length;" |
    sed -E 's/^[0-9]+:[0-9]{2}:[0-9]{2} /H:MM:SS /'
