# Steering the tasks of PVM jobs (a daemon of the test's own):
#  1. ten tasks that add 1, 10 and 100 to a value (tags 3 and 5 before the last two) wait at
#     their return; sent back to tag 3 (the ten task numbers listed, nine to a line) they add
#     10 and 100 again; a skip to tag 3 then concerns none of them (the tag is behind them);
#     the value each task returns shows the path it took;
#  2. two tasks: task 1 paused and resumed alone, then both tasks of the one host paused and
#     resumed ("hpause", "hresume"): their texts tell (the seconds of each pause vary); then
#     "again" with new instructions and one of the master's trees for each, replacing theirs;
#  3. a killed job leaves the table; "stop" options that are not words of the list.
# The third runs in a second master at once, so that the waits for the tasks' polls overlap.
source ./_pvm.sh
zem_pvm_parts "proc _cytb10.dat; pzem pvm; hold 30; report -; var: a b;" "
pzem begin j1 10 = var: v; set v 1; tagset 3; set v \"v\"+10; tagset 5; set v \"v\"+100;
  return value \"v\";
pzem wait j1; pzem goto 3 j1 0 1 2 3 4 5 6 7 8 9; pzem wait j1; pzem skipto 3 j1; pzem get j1;
set a pexstatus[j1 0]; set b pexstatus[j1 9]; quote task 0 ended at 'a', task 9 at 'b';
mult=rep 1 hold 1;
pzem begin j2 2 = hold 5; return;
pzem pause j2 = 1; pzem resume j2 = 1; pzem hpause 0; pzem hresume 0;
pzem again j2 / deltrees trees 1 0 = quote renewed; return text;
pzem get j2; tgroup; zzz;" "
pzem begin j3 1 = return; pzem kill j3; pzem status;
pzem stop [ loops bogus ] j3; zzz;" | sed -E 's/paused for [0-9]+ secs/paused for (some) secs/; s/^[0-9]+:[0-9]{2}:[0-9]{2} +Totals:/(run time)  Totals:/'
