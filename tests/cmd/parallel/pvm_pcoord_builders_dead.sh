# A fuser whose builders die ("xmult ... pcoord 2:3" in a job of three tasks over PVM, a daemon
# of the test's own, with a target no search reaches): once both builders are killed, the
# fuser fuses what they had sent, says that it cannot go on and ends its search as if stopped,
# so that the master's wait, which has no time-out, ends and the fuser's results come back.
source ./_pvm.sh
zem_pvm "proc _cytb10.dat; pzem pvm; pzem begin j1 3 / notrees = rseed 1;
xmult=targetscore 1 hits 1 rep 3 pcoord 2:3; return text;
system sh _kill_task_pvm.sh 2 3 ^ system sh _kill_task_pvm.sh 1 3 ^ pzem wait j1; pzem get j1;
zzz;" | awk '/^P-ZEM: wait/ { on = 1 } on && /^j1 / { print $1, $2, $NF }
    /^Got results|P-ZEM: this fuser|^NOTE|^ *1 +2 *$/ { sub(/^ +/, ""); print }'
