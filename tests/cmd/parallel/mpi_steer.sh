# Steering the tasks of an MPI job (the master and a pool of two started by mpiexec): two tasks
# that add 1, 10 and 100 to a value (tags 3 and 5 before the last two) wait at their return;
# task 1 is paused and resumed alone; task 1 alone is sent back to tag 3, then a skip to tag 3
# concerns neither (the tag is behind both); "again" gives both new instructions and one of
# the master's trees each, replacing theirs; their texts and values tell. A killed job then
# leaves the table, and stop options must name one of the four.
source ./_mpi.sh
zem_mpi 2 "proc _cytb10.dat; macro=; hold 20; report -; var: a b; mult=rep 1 hold 1;
pzem begin j1 2 = var: v; set v 1; tagset 3; set v \"v\"+10; tagset 5; set v \"v\"+100;
  return value \"v\";
pzem wait j1; pzem pause j1 = 1; pzem resume j1 = 1; pzem goto 3 j1 1; pzem wait j1;
pzem skipto 3 j1; pzem again j1 / deltrees trees 1 0 = quote renewed; return text value \"v\";
pzem get j1; set a pexstatus[j1 0]; set b pexstatus[j1 1]; quote values 'a' 'b'; tgroup;
pzem begin j2 1 = return; pzem kill j2; pzem status; pzem stop [ ] j2; zzz;" |
    sed -E 's/paused for [0-9]+ secs/paused for (some) secs/; s/^[0-9]+:[0-9]{2}:[0-9]{2} +Totals:/(run time)  Totals:/'
