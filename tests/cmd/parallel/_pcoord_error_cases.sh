# Sourced by mpi_pcoord_error.sh and pvm_pcoord_error.sh (after the back end's script, which
# sets pcoord_master: runs the master's commands, the log open). Coordinated searches of three
# tasks in which some tasks stop with an error right after the search began (their settings ask
# for constraint-based sectors, and there are no constraints): the tasks waiting on them are
# released, the job ends, and "get" brings the error and the others' results back.
#  1. "pcoord 1", task 0 (the coordinator, whose verdict the others wait for) in error;
#  2. "pcoord 1", task 1 in error;
#  3. "pcoord 2:3", both builders in error (their fuser waits for their trees);
#  4. "pcoord 4", task 0 in error.
cases=("1|slavenum == 0|" "1|slavenum == 1|" "2:3|slavenum > 0|hold 100/10;"
    "4|slavenum == 0|hold 200/20; xmult: consen 2;")
commands="proc _cytb10.dat; $pcoord_setup"
for ((k = 0; k < ${#cases[@]}; k++)); do
    IFS='|' read -r mode cond settings <<<"${cases[k]}"
    commands="$commands quote == case $((k + 1)); pzem begin j$k 3 / notrees = macro=;
if ($cond) xmult: noautoconst css; end $settings xmult=hits 2 rep 2 pcoord $mode;
return text; pzem get j$k;"
done
# Each task's end (in error, or its search's end) in task order (PVM's tasks answer in any
# order), then the notes of the job.
pcoord_master "$commands quote == after; zzz;" |
    awk '/^== / { c++; print c, 0, $0; next }
         /TEXT-BUFFER FROM TASK/ { if (task != "") print c, 1, task ": " how; task = "task " $NF; sub(/:$/, "", task); how = "?" }
         /SOME ERROR OCCURED/ { how = "error" }
         /Best score/ && how == "?" { how = "ended" }
         /cannot continue/ { sub(/^ +/, ""); print c, 2, $0 }
         /^Got results/ { if (task != "") print c, 1, task ": " how; task = ""; print c, 3, $0 }' |
    sort -k1,1n -k2,2n -k3 | cut -d' ' -f3-
