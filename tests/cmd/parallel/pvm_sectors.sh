# Sector jobs over PVM with a daemon of the test's own, on 56 taxa (Loconte 1991), from a
# Wagner tree of length 573: four exclusive sectors, whose results (each task's trees grafted
# back into the whole tree) are got and their best sector trees combined into tree 9, of
# length 569 as over MPI (the order in which the tasks end varies, so only the combination is
# shown); random sectors of 12 taxa for two tasks from the one tree.
source ./_pvm.sh
zem_pvm "proc _sector_loconte56.dat; pzem pvm; hold 100; rseed 1; mult=rep 1 hold 1 wagner;
pzem begin s1 4 /sectors * 4 0 = xmult; return;
pzem get s1; length 9;
keep 1; pzem begin r1 2 /sectors 12 0 = mult=rep 1 hold 2; return;
pzem get r1; length 0; zzz;"
