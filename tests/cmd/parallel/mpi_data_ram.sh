# A task whose arena is too small for the data it receives (a job begun with "ram 0" on a
# matrix of about a megabyte, under mpiexec): the task goes to the return command of its
# instructions, and its master, which is still in the exchange of the data, hears of it from
# the task's returned text ("Error receiving data from master: not enough RAM allocated") and
# goes on. When the data come from a disk file, the task says it could not read them and the
# master gives the job up as for any task that could not.
source ./_mpi.sh
source ./_big_matrix.sh
big_matrix big.dat
mkdir -p dd
zem_mpi 1 "proc big.dat; report -; pzem begin j 1 / ram 0 = quote RUN; return text; pzem get j;
quote the master goes on; zzz;" | sed -n '/TEXT-BUFFER/,$p' | sed 's/ *$//'
echo "=== from disk"
zem_mpi 2 "proc big.dat; report -; pzem setdata [ $PWD/dd ] ;
pzem begin j 1 / dskdata ram 0 = quote RUN; return text; zzz;" 2>task.err |
    grep -a "bailing out"
tr -d '\r' <task.err | grep -ao "Sorry, some error.*"
