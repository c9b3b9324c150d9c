# Task 0 of a job of three tasks over MPI killed mid-run (the 60-taxon slice of Zilla, searches
# far too long to end by themselves): the coordinator of "pcoord 1", then the fuser of
# "pcoord 2:3". MPI makes no liveness test: the launcher (started with -disable-auto-cleanup)
# lets the other tasks run on, their messages to the dead task failing silently; they obey the
# master's stop (builders also while they wait for their fuser's final score, once their buffer
# is full or the stop ended their building) and return their trees, and "get" gives the dead
# task up after the give-up time (3 s). Only what holds whatever the timing is shown.
source ./_mpi.sh
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
cp "$src/tests/oracle/fullopt_zilla_nonadditive.dat" slice.dat
zem_mpi 3 "proc slice.dat; pzem timeout 3; pzem begin j1 3 / notrees = rseed; hold 100;
xmult=hits 1000 rep 3 pcoord 1; return text; system sleep 3 ^ system sh _kill_task_mpi.sh 0 ^
system sleep 3 ^ pzem stop j1; pzem get j1; zzz;" |
    grep -E "^Stopped|^Got results|^NOTE|TEXT-BUFFER|Search was interrupted" | sort
zem_mpi 3 "proc slice.dat; pzem timeout 3; pzem begin j1 3 / notrees = rseed; hold 100/10;
xmult=hits 1000 rep 3 pcoord 2:3; return text; system sleep 3 ^ system sh _kill_task_mpi.sh 0 ^
system sleep 3 ^ pzem stop j1; pzem get j1; zzz;" |
    grep -E "^Stopped|^Got results|^NOTE|TEXT-BUFFER" | sort
