# A task of a PVM job (a daemon of the test's own) killed from outside while the others reach
# their return: the wait finds it gone after its silent polls and shows it "dead"; "numerrors"
# counts it and "tasksleft" leaves it out, by query and from the records a remembering wait
# keeps ("acttasks" counts the tasks alive, and none from the records, where all finished).
source ./_pvm.sh
zem_pvm "proc _cytb10.dat; pzem pvm; hold 20; report -; var: a b c;
pzem begin j3 3 = mult=rep 1 hold 1; return;
system sh _kill_task_pvm.sh 1 3 ^ pzem wait j3;
set a numerrors[j3]; set b tasksleft[j3]; set c acttasks[j3]; quote errors 'a' left 'b' alive 'c';
pzem mnemonic +; pzem wait j3;
set a numerrors[j3]; set b tasksleft[j3]; set c acttasks[j3]; quote errors 'a' left 'b' alive 'c';
pzem get j3; zzz;" | sed -E 's/^[0-9]+:[0-9]{2}:[0-9]{2} +Totals:/(run time)  Totals:/'
