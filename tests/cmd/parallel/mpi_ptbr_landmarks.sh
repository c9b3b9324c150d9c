# Parallel TBR over MPI refuses landmark data: every task of the job ends its run with the
# refusal, and the job ends with both tasks in error (six taxa aligned along a tree).
source ./_mpi.sh
cp "$CMD_TESTS/landmarks/_lmtree_small.dat" lm.dat
zem_mpi 2 "proc lm.dat; hold 20; rseed 1; randtrees 1; pzem begin p1 2 /swap 0 = return text;
pzem wait p1; pzem get p1; zzz;" | awk '
    $1 == "p1" && $2 ~ /^[0-9]\// { print "task " substr($2, 1, 1) ": " $3 }
    /TEXT-BUFFER FROM TASK/ { task = $NF }
    /Sorry, parallel TBR/ { sub(/^ +/, ""); print "task " task " " $0 }'
