# Sourced by mpi_dying.sh and pvm_dying.sh: tasks of coordinated "xmult" jobs killed mid-run,
# one master per case (all at once, as zem_parts runs them), on the 60-taxon slice of Zilla,
# three tasks each, searches far too long to end by themselves but the one whose builder dies
# (the master's give-up time 3 s). The back end's script sets dying_parts (its zem_parts) and
# signal_task (a "system" command that sends signal $2 to task $1 of the part's job).
#  1. "pcoord 1", task 0 (the coordinator) killed: the others find it gone at a poll, say so,
#     abandon their searches and reach their return; the wait shows task 0 dead and "get"
#     takes the others' results;
#  2. "pcoord 2:3", task 0 (the fuser) killed: its builders stop (a full buffer, or the poll
#     finding their fuser gone, whichever comes first), no longer wait for its final score
#     once they know it is gone, and reach their return;
#  3. "pcoord 2:3", builder 2 killed: the fuser goes on with the other builder and ends.
# The claims hold whatever the timing: how far each search got, which stop came first and the
# order of the tasks' texts are not shown, only each task's end in the monitor and "get".
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
cp "$src/tests/oracle/fullopt_zilla_nonadditive.dat" slice.dat
# Each case's title, each task's end, the results got, and in the first case how many tasks
# said that they found their coordinator gone.
ends() {
    awk 'function told() { if (title ~ /coordinator/) print "tasks that found their coordinator gone: " dead + 0 }
         /^== / { told(); title = $0; dead = 0; print; next }
         $1 == "j1" && $2 ~ /^[0-9]+\// { print "task " substr($2, 1, index($2, "/") - 1) ": " $NF; next }
         /dead or unreachable/ { ++dead } /^Got results|^NOTE|^ +[0-9]+ *$/ { print }
         END { told() }'
}
dying_parts "proc slice.dat; $setup pzem timeout 3; report -;" \
    "quote == coordinator killed; pzem begin j1 3 / notrees = rseed; hold 100;
xmult=hits 1000 rep 3 pcoord 1; return text; system sleep 1 ^
system $(signal_task 0 KILL) ^ pzem wait j1; pzem get j1; zzz;" \
    "quote == fuser killed; pzem begin j1 3 / notrees = rseed; hold 100/10;
xmult=hits 1000 rep 3 pcoord 2:3; return; system sleep 1 ^
system $(signal_task 0 KILL) ^ pzem wait j1; pzem get j1; zzz;" \
    "quote == builder killed; pzem begin j1 3 / notrees = rseed; hold 100/10;
xmult=hits 3 rep 3 pcoord 2:3; return; system sleep 1 ^
system $(signal_task 2 KILL) ^ pzem wait j1; pzem get j1; zzz;" | ends
