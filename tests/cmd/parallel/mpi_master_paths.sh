# Under mpiexec, one master per part, each with two jobs of one task: the paths of waiting,
# steering, collecting and querying that end a command or take another branch.
# - A task list for one job pauses those tasks only, and for no job does nothing; for two
#   jobs it is refused.
# - A wait's time-out must be positive and closed.
# - A task number past the job's is refused by numerrors with the range.
# - After "mnemonic +" a wait leaves its records for the queries (tasksleft, and schalg 9 for
#   finished tasks) until "mnemonic -"; tasksin refuses a host no job runs on.
# - A spy of a job begun for other data skips it; stop options are ORed, and none is refused.
# - Getbufs leaves its job active, so a get then finds two jobs running and is refused.
# - Again with trees for a job begun for other data restarts it without them; a get of that
#   job drops its trees and still shows its text. Again with swap cannot name tasks.
source ./_mpi.sh
zem_mpi_parts 2 "proc _cytb10.dat; pzem begin j1 1 = mult=rep 1; return;
pzem begin j2 1 = mult=rep 1; return;" \
"pzem pause j1 = 0; pzem resume j1; pzem pause = 0; quote nothing paused; pzem pause j1 j2 = 0;" \
"pzem wait [0];" \
"pzem wait [2 j1;" \
"macro=; var: a; set a numerrors [j1 0]; quote 'a' errors; set a numerrors [j1 1];" \
"pzem mnemonic; pzem mnemonic +; pzem mnemonic; pzem wait j1 j2; macro=; var: a b;
set a tasksleft [j1]; set b schalg [j2]; quote left 'a' schalg 'b'; pzem mnemonic -; pzem mnemonic;
set a tasksin [nosuchhost];" \
"proc _sixteen.dat; pzem spy j1; pzem stop [ w l ] j1 j2; pzem stop [ ] j1;" \
"pzem getbufs j1; pzem get j1;" \
"proc _sixteen.dat; mult=rep 1; pzem again j1 / trees 1 0 = quote renewed; return text;
pzem kill j2; pzem get j1;" \
"mult=rep 1; pzem again j1 0 / swap + 0 = return;" 2>/dev/null |
    grep -v '^Sending data\|^ *$\|^Quitting' |
    sed -E 's/^[0-9]+:[0-9]{2}:[0-9]{2} +Totals:/(run time)  Totals:/; s/^(j[12] +0\/0 +return +1 +0) +[0-9,]+ /\1 (rearrangs) /'
