# Sourced by mpi_lost.sh and pvm_lost.sh: the table of lost-task cases, run one after another
# by one master, each with a job of three tasks on _cytb10.dat. The back end's script sets
# lost_master (runs the master's commands, the log open), signal_task (a "system" command that
# sends signal $2 to task $1 of the job under way), its first commands (setup) and the cases
# it adds after these (extra_cases); with extra_only set, only those run (numbered as they are
# when all run).
#  1. a task killed at its return, no time-out: "get" lists it dead at once and keeps the
#     other tasks' trees;
#  2. a task killed while the master waits: the monitor shows it dead, "get" lists it;
#  3. a time-out of 1 s, two tasks busy and one stopped (SIGSTOP): the busy tasks run a loop of
#     short sleeps for about four seconds, polling their master between its commands as they
#     do in a search (at almost no CPU cost), answer its liveness probes and are kept; the
#     stopped task no longer answers and is given up (timed out), then let go.
busy="macro=; var: n; set n slavenum; if (n != 1) loop 1 16 system sleep 0.25 ^ stop end;"
lost_cases=(
    "pzem begin j1 3 = return; system $(signal_task 1 KILL) ^ pzem get j1;"
    "report -; pzem begin j2 3 = return; system $(signal_task 1 KILL) ^ pzem wait j2;
pzem get j2; report +;"
    "pzem begin j3 3 = $busy return; system $(signal_task 1 STOP) ^ pzem timeout 1;
pzem get j3; system $(signal_task 1 CONT) ^"
    "${extra_cases[@]}"
)
commands="proc _cytb10.dat; $setup"
first=0
[ -n "${extra_only:-}" ] && first=$((${#lost_cases[@]} - ${#extra_cases[@]}))
for ((k = first; k < ${#lost_cases[@]}; k++)); do
    commands="$commands quote == case $((k + 1)); ${lost_cases[k]}"
done
# Each case's end: the wait's task rows as "task N: status", the results got, the notes and
# the tasks they list, the pool's word of a lost member and a job begun short of tasks.
lost_master "$commands zzz;" |
    awk '/^== case/ { print; next }
         $1 ~ /^j[0-9]$/ && $2 ~ /^[0-9]+\// { print "task " substr($2, 1, index($2, "/") - 1) ": " $NF; next }
         /^Got results|^NOTE|^ +[0-9]+ *$|^P-ZEM: lost|^P-ZEM: It couldn.t spawn/ { print }'
