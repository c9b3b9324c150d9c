# C-scripts run by a task of a job (one task of a pool under mpiexec), on the trees the master
# sent it (all it holds, in another order): a script file with an argument, run by the master
# first, gives the task the same text (tracked memory, the library on its trees, a command
# called back), sorted; a "runc !" block in the instructions runs in the task as it stands;
# a script error ends the task's instructions there, and its report comes back in the text.
source ./_mpi.sh
zem_mpi 1 "proc _cytb10.dat; report -; macro=; hold 10; rseed 3; randtrees 4; quote ==master;
runc _task_script.c held; quote ==end; pzem begin j1 1 = runc _task_script.c held;
runc !
int t; double sum = 0; for (t = 0; t <= ntrees; t++) sum += length(t); printf(\"console: %g\\n\", sum);
!
runc _overflow.c; quote not reached; return text notrees;
pzem get j1; zzz;" >all.out
sed -n '/^==master/,/^==end/p' all.out | sed '1d;$d' >master.txt
sed -n '/TEXT-BUFFER FROM TASK 0/,$p' all.out | sed -n 's/^   //p' >task.txt
sed -n '/^held trees/,/^called back/p' task.txt >task_script.txt
cat master.txt
if cmp -s <(sort master.txt) <(sort task_script.txt); then echo "the task's text equals the master's"
else echo "the task's text differs:"; diff master.txt task_script.txt; fi
sed -n '/^called back/,$p' task.txt | sed 1d
