# The speed of the tasks of a PVM job (a daemon of the test's own; each task's speed test,
# 15 seconds in use, is shortened to one second by ZEM_SPEED_SECONDS, which PVM hands on to the
# tasks): "speed" writes one figure per task and their sum into the target array; the figures
# vary with the machine, so only their shape is shown. The tasks are asked as soon as they are
# begun: they answer at their first poll.
source ./_pvm.sh
export ZEM_SPEED_SECONDS=1 PVM_EXPORT=$PVM_EXPORT:ZEM_SPEED_SECONDS
zem_pvm "proc _cytb10.dat; pzem pvm; report -; macro=; var: s[3] n p q;
pzem begin j1 2 = return; set s speed[j1]; set n listsize;
set p ('s[0]'>0)&('s[1]'>0); set q 's[2]'==('s[0]'+'s[1]');
quote tasks 'n' positive 'p' sum 'q';
pzem get j1; zzz;" | sed -n '/^tasks/,$p'
