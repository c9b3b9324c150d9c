# Host lists of "pzem begin" over PVM (a daemon of the test's own, one host): a count of tasks
# for a host that differs from the number asked (the warning, and the count kept), a host group
# by name, "myself" with options after it, a group by number with a count, and a list from
# which every host was removed again (refused).
source ./_pvm.sh
zem_pvm "proc _cytb10.dat; pzem pvm; report -; pzem hgroup =0 (here) 0;
pzem begin a 2 0 (3) = return notrees; pzem status; pzem get a;
pzem begin b 2 {here} = return notrees; pzem status; pzem get b;
pzem begin c 1 myself / notrees = return notrees; pzem get c;
pzem begin d 1 {0} (2) = return notrees; pzem status; pzem get d;
pzem begin e 2 . - myself = return; zzz;" | sed -n '/^P-ZEM: PVM/,$p'
