# Waiting for MPI jobs (the master and a pool of three started by mpiexec): a job of one task
# that searches in a loop and one of two tasks at their return. A wait with a time-out ends
# without a table; a remembering wait over both jobs ends on its condition, which reads the
# records ("tasksleft", "numtrees"); the job queries then answer from those records without
# asking the tasks; "stop" with the loops option lets the looping task finish, and "gwait"
# collects both jobs (and forgets the records). The looping task's counts, which vary, and the
# run times are left out.
source ./_mpi.sh
zem_mpi 3 "proc _cytb10.dat; macro=; hold 20; report -; var: w a b c d;
pzem begin j1 1 = mult=rep 1 hold 1; loop 1 600 pause 1; stop return;
pzem begin j2 2 = tagset 4; mult=rep 1 hold 3; return;
pzem wait [1] j1; set w waitsuccess; quote timed out: 'w';
pzem mnemonic +; pzem wait [30] ( tasksleft[j2] == 0 & numtrees[j1] > 0 );
set w waitsuccess; quote condition: 'w';
set a tasksleft[j1]; set b numtrees[j2]; set c tagsum[j2]; set d percdone[j2];
quote left in j1 'a' trees of j2 'b' tags 'c' done 'd';
pzem stop [ loops ] j1; pzem gwait; zzz;" |
    sed -E '/^j1 /d; s/^[0-9]+:[0-9]{2}:[0-9]{2} +Totals:.*/(totals)/'
