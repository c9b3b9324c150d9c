# Coordinated "xmult" jobs over PVM (a daemon of the test's own) in which a task other than
# the coordinator is killed while it searches, one master per case (all at once): the task
# that gives the verdict finds it gone at a look (once a second) and counts it as ended,
# stopped and without a score, so the job ends; the wait shows it dead and "get" takes the
# others' results and names the loss. The killed task searches for far longer than the others
# (hits 100000 on the ten taxa of _cytb10.dat, where the others end after two hits) and holds
# the job's best score, so nothing but its death ends the wait.
#  1. "pcoord 1" (all tasks share their scores and wait for task 0's verdict), task 1 killed;
#  2. "pcoord 3:3" in a job of six (two groups; the fusers, tasks 0 and 3, share their scores
#     and wait for task 0's verdict), fuser 3 killed: its builders stop too;
#  3. "pcoord 2:3" in a job of six (the fusers do not wait for each other), fuser 3 killed;
#  4. "pcoord 4" (task 0 gathers every task's consensus hits), task 1 killed.
# Shown: each task's end in the monitor, the results got and the tasks named lost.
source ./_pvm.sh
long() { echo "macro=; if (slavenum == $1) xmult: hits 100000 rep 2; else xmult: hits 2 rep 2; end"; }
kill_after() { echo "return text; system sleep 2 ^ system sh _kill_task_pvm.sh $1 $2 ^"; }
zem_pvm_parts "proc _cytb10.dat; pzem pvm; report -;" \
    "quote == pcoord 1, task 1 killed; pzem begin j1 3 / notrees = $(long 1)
xmult=pcoord 1; $(kill_after 1 3) pzem wait j1; pzem get j1; zzz;" \
    "quote == pcoord 3:3, fuser 3 killed; pzem begin j1 6 / notrees = hold 100/10; $(long 3)
xmult=pcoord 3:3; $(kill_after 3 6) pzem wait j1; pzem get j1; zzz;" \
    "quote == pcoord 2:3, fuser 3 killed; pzem begin j1 6 / notrees = hold 100/10; $(long 3)
xmult=pcoord 2:3; $(kill_after 3 6) pzem wait j1; pzem get j1; zzz;" \
    "quote == pcoord 4, task 1 killed; pzem begin j1 3 / notrees = hold 200/20; $(long 1)
xmult=consen 2 pcoord 4; $(kill_after 1 3) pzem wait j1; pzem get j1; zzz;" |
    awk '/^== / { print; next }
         $1 == "j1" && $2 ~ /^[0-9]+\// { print "task " substr($2, 1, index($2, "/") - 1) ": " $NF; next }
         /^Got results|^NOTE|^ +[0-9]+ *$/ { sub(/^ +/, ""); print }'
