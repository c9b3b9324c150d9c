# Over MPI, slaveget and slaveset with one task named (task i holds x = 7 + 8i): slaveget from
# task 1 into a plain variable, and from task 0 into one cell of an array (the other cell
# kept); slaveset with no text sends nothing and says nothing; a task the job lacks is refused.
source ./_mpi.sh
zem_mpi 2 "proc _cytb10.dat; macro=; report -; var: k m[2];
pzem begin j1 2 = var: v x; set v slavenum; set x 7+(8*\"v\"); return; pzem wait j1;
slaveget [j1 1] k x; quote one 'k'; slaveset [j1];
set m[0] 5; slaveget [j1 0] m[1] x; quote 'm[0]' 'm[1]'; slaveset [j1 2] x 3;" 2>/dev/null |
    sed -n '/^Copying/,$p' | grep -v '^ *$'
