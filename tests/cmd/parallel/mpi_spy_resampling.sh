# A spy of tasks that are resampling (the 60-taxon slice of Zilla; each task first sets tag 1,
# then runs a jackknife far too long to end by itself): the master waits until both tasks
# are at tag 1, so the spy is served inside the resampling whatever the timing (a task polls
# its master at most once a second). A task of the whole data answers with the consensus
# trees of the replicates it has finished (their number depends on the timing: shown as N);
# a sector task answers with no trees (its replicates are trees of its reduced data). The jobs
# are stopped and collected after the spy (whether a sector task stopped in its resampling
# still holds its tree to combine depends on where the stop finds it: not shown).
source ./_mpi.sh
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
cp "$src/tests/oracle/fullopt_zilla_nonadditive.dat" slice.dat
zem_mpi 2 "proc slice.dat; macro=; hold 1000; rseed 1; mult=rep 1 hold 1;
pzem begin s1 2 / sectors * 2 0 = hold 1000; tagset 1;
resample jak replications 400 [mult=rep 50 hold 1;]; return;
loop 1 600 if (tagsum[s1] >= 2) endloop; end; stop;
pzem spy s1; pzem stop s1; pzem get s1; keep 0;
pzem begin j1 2 / notrees = hold 1000; tagset 1;
resample jak replications 400 [mult=rep 10 hold 1;]; return;
loop 1 600 if (tagsum[j1] >= 2) endloop; end; stop;
pzem spy j1; pzem stop j1; pzem get j1; zzz;" |
    awk '/^Received [0-9]+ trees/ && ++spies == 2 { $2 = "N" }
         !/^Total rearrangements|^Combined results/'
