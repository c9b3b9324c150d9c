# Waiting for PVM jobs (a daemon of the test's own; the tasks of j2, begun before the results of
# j0 are got, pause in a loop until the master stops it): a wait with a time-out ends without a
# final table ("waitsuccess" 0); a wait whose job list names only a finished job (0) monitors
# every active job, and its condition, with a quoted value of the master, ends it once the
# tasks hold trees; "stop" with the loops option lets the tasks reach their return, and the
# next wait ends when all have finished; "cleansig" drains what reports were still on their way
# (a number that varies), so a second finds none; "gwait" collects the results. The job's run
# time and the counts of the looping tasks, which vary, are left out.
source ./_pvm.sh
zem_pvm "proc _cytb10.dat; pzem pvm; hold 20; report -; var: x w; set x 0;
pzem begin j0 1 = return;
pzem begin j2 2 = mult=rep 1 hold 1; loop 1 600 pause 1; stop return; pzem get j0;
pzem wait [1] j2; set w waitsuccess; quote timed out: 'w';
pzem wait [30] ( numtrees[j2] > 'x' ) 0; set w waitsuccess; quote condition: 'w';
pzem stop [ loops ] j2; pzem wait j2; set w waitsuccess; quote all finished: 'w';
pzem cleansig j2; pzem cleansig [5] j2; pzem gwait j2; zzz;" | sed -E '/^j2 /d; 0,/cleaned [0-9]+ /s//cleaned (some) /; s/^[0-9]+:[0-9]{2}:[0-9]{2} +Totals:.*/(totals)/'
