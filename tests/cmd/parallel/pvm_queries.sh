# Job queries answered by the tasks of a PVM job (a daemon of the test's own; three tasks at
# their return, tagged with their task numbers): whole-job sums, counts and extremes, after a
# wait that does not remember; the totals of the final table give the same sums. The same
# names, and the forms for one task, from the records of a remembering wait. Then the
# names that need no query: tasks spawned, run time (whole seconds, 0 for a quick job), the
# host of a task, tasks per host, and, after the results are got, each task's returned value
# and the tasks received.
# The cases run in five masters at once, each with a job of its own, so that their waits for
# the tasks' polls overlap: the names asked of the tasks in four groups, then the rest.
source ./_pvm.sh
zem_pvm_parts "proc _cytb10.dat; pzem pvm; hold 20; report -; var: a b c d e f g h i j k l;
pzem begin j1 3 = var: s v; set s slavenum; set v 2*\"s\"+0.5; tagset \"s\"; mult=rep 1 hold 3;
  return value \"v\";
pzem wait j1;" "
set a numtrees[j1]; set b numreps[j1]; set c numrearrangs[j1]; set d bestscore[j1];
quote trees 'a' reps 'b' rearrangs 'c' best 'd'; pzem kill j1; zzz;" "
set e ntasksbelow[j1 1006]; set f schalg[j1]; set g tasksatsch[j1 done]; set h tagsum[j1];
quote below 'e' alg 'f' done 'g' tagsum 'h'; pzem kill j1; zzz;" "
set i attag[1 j1]; set j numerrors[j1]; set k percdone[j1]; quote attag 'i' errors 'j' finished 'k'; pzem kill j1; zzz;" "
set l tasksleft[j1]; quote left 'l'; pzem kill j1; zzz;" "
pzem mnemonic +; pzem mnemonic; pzem wait j1;
set a numtrees[j1]; set b numreps[j1]; set c numrearrangs[j1]; set d bestscore[j1];
set e ntasksbelow[j1 1006]; set f schalg[j1]; set g tasksatsch[j1 done]; set h tagsum[j1];
set i attag[1 j1]; set j numerrors[j1]; set k percdone[j1]; set l tasksleft[j1];
quote trees 'a' reps 'b' rearrangs 'c' best 'd' below 'e' alg 'f' done 'g' tagsum 'h' attag 'i'
 errors 'j' finished 'k' left 'l';
set a numtrees[j1 2]; set b numreps[j1 2]; set c numrearrangs[j1 2]; set d bestscore[j1 2];
set e schalg[j1 2]; set f attag[2 j1 1]; set g attag[2 j1 2]; set h numerrors[j1 2];
quote task 2: trees 'a' reps 'b' rearrangs 'c' best 'd' alg 'e' attag2 of 1: 'f' of 2: 'g' error 'h';
pzem mnemonic -; pzem mnemonic;
set a numtasks[j1]; set b (runtime[j1] >= 0); set c tasktoh[j1 2]; set d tasksin[0]; set e hostload[3];
set f hostload[4]; set g acttasks[j1]; quote tasks 'a' runtime 'b' host 'c' on0 'd' load3 'e' load4 'f' alive 'g';
pzem load; pzem get j1; set a pexstatus[j1 2]; set b tasksrecvd; quote value 'a' received 'b'; zzz;" |
    sed -E 's/^[0-9]+:[0-9]{2}:[0-9]{2} +Totals:/(run time)  Totals:/'
