# Sourced by pvm_pcoord_sister_killed.sh and mpi_pcoord_sister_killed.sh (after the back end's
# script, which sets kill_parts: its zem_parts, and kill_task: a "system" command that kills
# task $1 of the part's job of $2 tasks). Coordinated "xmult" jobs in which a task that another
# task waits on is killed while it searches, one master per case (all at once). The killed task
# searches for far longer than the others (hits 100000 on the ten taxa of _cytb10.dat, where the
# others end after two hits), so nothing but its death ends the waits on it: the task that
# waits finds it gone and stops waiting, the job ends, the monitor shows the task dead and
# "get" takes the others' results and names the loss.
#  1. "pcoord 1" (all tasks share their scores and wait for task 0's verdict), task 1 killed
#     (it holds the job's best score): task 0 counts it as ended, stopped and without a score;
#  2. "pcoord 3:3" in a job of six (two groups; the fusers, tasks 0 and 3, share their scores),
#     fuser 3 killed: task 0 counts it as ended, and its builders stop;
#  3. the same, task 0 killed: fuser 3, its hits done, waits for task 0's verdict no longer,
#     and the builders of task 0 stop;
#  4. "pcoord 2:3" in a job of six (the fusers do not wait for each other), fuser 3 killed;
#  5. "pcoord 4" (task 0 gathers every task's consensus hits), task 1 killed.
long() { echo "macro=; if (slavenum == $1) xmult: hits 100000 rep 2; else xmult: hits 2 rep 2; end"; }
kill_after() { echo "return text; system sleep 2 ^ system $(kill_task $1 $2) ^"; }
kill_parts "proc _cytb10.dat; $setup report -;" \
    "quote == pcoord 1, task 1 killed; pzem begin j1 3 / notrees = $(long 1)
xmult=pcoord 1; $(kill_after 1 3) pzem wait j1; pzem get j1; zzz;" \
    "quote == pcoord 3:3, fuser 3 killed; pzem begin j1 6 / notrees = hold 100/10; $(long 3)
xmult=pcoord 3:3; $(kill_after 3 6) pzem wait j1; pzem get j1; zzz;" \
    "quote == pcoord 3:3, task 0 killed; pzem begin j1 6 / notrees = hold 100/10; $(long 0)
xmult=pcoord 3:3; $(kill_after 0 6) pzem wait j1; pzem get j1; zzz;" \
    "quote == pcoord 2:3, fuser 3 killed; pzem begin j1 6 / notrees = hold 100/10; $(long 3)
xmult=pcoord 2:3; $(kill_after 3 6) pzem wait j1; pzem get j1; zzz;" \
    "quote == pcoord 4, task 1 killed; pzem begin j1 3 / notrees = hold 200/20; $(long 1)
xmult=consen 2 pcoord 4; $(kill_after 1 3) pzem wait j1; pzem get j1; zzz;" |
    awk '/^== / { print; next }
         $1 == "j1" && $2 ~ /^[0-9]+\// { print "task " substr($2, 1, index($2, "/") - 1) ": " $NF; next }
         /^Got results|^NOTE|^ +[0-9]+ *$/ { sub(/^ +/, ""); print }'
