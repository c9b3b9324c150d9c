# Sector jobs over PVM (a daemon of the test's own) on 56 taxa (Loconte 1991) from a Wagner
# tree, each checked by _sector_check.sh (every task's reported score, the whole tree's, is
# the score the master finds for one of its returned trees, and the task's tree or the
# combination is no worse than the tree sent): the diameter sector of 4 branches around node
# 60; a single sector ("!") of the clade of node 57, its inner nodes dissolved (">2"); four
# exclusive sectors with ten characters made Sankoff, whose per-node costs arrive with each
# sector (the tasks given 16 MB, as a sector's share of the estimate is too little).
source ./_pvm.sh
source ./_sector_check.sh
echo "== diameter"
zem_pvm "proc _sector_loconte56.dat; pzem pvm; hold 100; rseed 1; mult=rep 1 hold 1 wagner;
pzem begin d1 / trees 1 0 / sectors d 60 4 = mult; return text; pzem wait d1; pzem get d1;
length; zzz;" >d.txt
grep -E "Received data" d.txt
sector_check d.txt d1
echo "== a single sector"
zem_pvm "proc _sector_loconte56.dat; pzem pvm; hold 100; rseed 1; mult=rep 1 hold 1 wagner;
pzem begin c1 / sectors ! >2 57 0 = mult; return text; pzem wait c1; pzem get c1; length;
zzz;" >c.txt
grep -E "Received data" c.txt
sector_check c.txt c1
echo "== Sankoff characters"
zem_pvm "proc _sector_loconte56.dat; pzem pvm; hold 100; rseed 1;
costs 0 1 2 3 4 5 6 7 8 9 = 0/1 2 0/2 3 1/2 1; ccode ( 0.9; mult=rep 1 hold 1 wagner;
pzem begin s1 4 / ram 16 / sectors * 4 0 = mult=rep 2; return; pzem wait s1; pzem get s1;
length; zzz;" >s.txt
grep -E "Combined" s.txt
sector_check s.txt s1
