# Over MPI a spy of one job may name its tasks after "/": only those are asked (one tree from
# task 1, then two from tasks 0 and 1); a spy of every job asks all, each task's trees in a
# group of its own and the trees held before in "PreviousTrees"; a task the job lacks is
# refused.
source ./_mpi.sh
zem_mpi 2 "proc _cytb10.dat; hold 10; pzem begin j1 2 = mult=rep 1; return; pzem wait j1;
pzem spy j1 / 1; pzem spy j1 / 0 1; pzem spy; tgroup; pzem spy j1 / 2;" 2>/dev/null |
    sed -n '/^Received/,$p' | grep -v '^ *$'
