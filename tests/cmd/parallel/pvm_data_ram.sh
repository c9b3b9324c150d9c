# A PVM task whose arena is too small for the data it receives (a job begun with "ram 0" on a
# matrix of about a megabyte; a daemon of the test's own): the task goes to the return command
# of its instructions, and its master hears of it from the task's returned text ("Error
# receiving data from master: not enough RAM allocated") and goes on.
source ./_pvm.sh
source ./_big_matrix.sh
big_matrix big.dat
zem_pvm "proc big.dat; pzem pvm; report -; pzem begin j 1 / ram 0 = quote RUN; return text;
pzem get j; quote the master goes on; zzz;" | sed -n '/TEXT-BUFFER/,$p' | sed 's/ *$//'
