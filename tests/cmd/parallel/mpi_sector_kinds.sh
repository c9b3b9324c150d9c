# Sector jobs over MPI on 56 taxa (Loconte 1991) from a Wagner tree, each checked by
# _sector_check.sh (every task's reported score, the whole tree's, is the score the master
# finds for one of its returned trees, and the combination or the task's tree is no worse than
# the tree sent; the reduced data set of a sector would give other scores if it were wrong):
# The tasks run "mult" (the first job of 20 states "xmult", whose sectors need the room).
#  1. one character of 12 states more (cells of 2 bytes in the reduced data), four exclusive
#     sectors; 2. of 20 states (cells of 4 bytes), two exclusive sectors, whose tasks' own
#     sector searches re-pack that character into fewer states: they fit the room the whole
#     data left them, without slack ("xmult") and with it ("sect:slack 10"); 3. one continuous
#     character more (cells of 4 bytes), four exclusive sectors;
#  4. extended implied weighting (one weighting set of 50 characters), four exclusive
#     sectors, the trees scored by the master ("score");
#  5. a single sector ("!") of the clade of node 57 (its inner nodes dissolved, ">2"): one
#     task searches 11 taxa and the rest of the tree, and returns the whole tree improved;
#  6. "notrees" in a sector job: before "sectors" the sector's tree is taken all the same (the
#     tree list of "sectors" selects it); after it no tree is left to take the sectors from,
#     which gives the job up once its task is started.
source ./_mpi.sh
source ./_sector_check.sh
source ./_sector_wide.sh
for kind in w12 w20 cont; do
    sector_wide_data $kind >$kind.dat
    n=4 slack=
    [ $kind = w20 ] && n=2 slack="sect:slack 10;"
    echo "== $kind, $n sectors"
    if [ $kind = w20 ]; then
        zem_mpi $n "proc $kind.dat; hold 100; rseed 1; mult=rep 1 hold 1 wagner;
pzem begin s1 $n /sectors * $n 0 = xmult; return text; pzem wait s1; pzem get s1;" |
            grep -E "^s1 |Got results|Out of memory|Increase slack" | awk '$1 == "s1" { $0 = $1 " " $2 " " $3 " " $NF } 1' 
    fi
    zem_mpi $n "proc $kind.dat; hold 100; rseed 1; mult=rep 1 hold 1 wagner;
pzem begin s1 $n /sectors * $n 0 = $slack mult=rep 2; return; pzem wait s1; pzem get s1; length;" >$kind.txt
    grep -E "^Matrix \(|Combined" $kind.txt
    sector_check $kind.txt s1
done
echo "== extended implied weighting"
zem_mpi 4 "vodu =; proc _sector_loconte56.dat; hold 100; rseed 1; xvodu [ 0-49 ;
mult=rep 1 hold 1 wagner; pzem begin s1 4 /sectors * 4 0 = mult=rep 2; return; pzem wait s1;
pzem get s1; score;" >xvodu.txt
grep -E "^Weighting sets|Combined" xvodu.txt
sector_check xvodu.txt s1
echo "== a single sector"
zem_mpi 1 "proc _sector_loconte56.dat; hold 100; rseed 1; mult=rep 1 hold 1 wagner;
pzem begin c1 / sectors ! >2 57 0 = mult; return text; pzem wait c1; pzem get c1; length;" >one.txt
grep -E "Received data|Spawned" one.txt
sector_check one.txt c1
echo "== notrees"
zem_mpi 2 "proc _sector_loconte56.dat; hold 100; rseed 1; mult=rep 1 hold 1 wagner;
pzem begin n1 2 / notrees / sectors * 2 0 = mult=rep 1; return text; pzem get n1;" |
    grep -E "Received .* trees|Combined"
zem_mpi 2 "proc _sector_loconte56.dat; hold 100; rseed 1; mult=rep 1 hold 1 wagner;
pzem begin n1 2 / sectors * 2 0 / notrees = mult=rep 1; return text; pzem get n1;" |
    grep -E "^P-ZEM"
