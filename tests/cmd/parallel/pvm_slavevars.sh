# User variables between a PVM master (a daemon of the test's own) and the three tasks of a
# job at their return, each holding x = 7 + 8i (i its task number), y[2] = (x + 1, 2x) and a
# 2 x 3 array z:
#  - slaveget fills one slice of the target per task, or combines the tasks' values through an
#    operator: the values equal those of _slaveget_oracle.py (NumPy) on the same task values;
#  - from one task a single value, and a whole array into a two-dimensional target;
#  - a task whose array has other extents, or fewer dimensions, than the target expects, and a
#    variable no task has, are answered as errors: the task's slice is -1, and the tasks, whose
#    current command ended, still answer (their texts show why; the order in which the answers
#    of several tasks come varies, so their lines are sorted);
#  - slaveset with nothing to send sends nothing; to one task, with a quoted value of the
#    master, and to all tasks, with a double-quoted reference the tasks expand; a text left
#    open ("x 3 +") fails in its task, which keeps its value and still answers.
# The cases run in four masters at once, each with a job of its own, so that their waits for
# the tasks' polls overlap; the errors and the texts they leave in the tasks share one job.
source ./_pvm.sh
zem_pvm_parts "proc _cytb10.dat; pzem pvm; report -; macro=; var: k s m[3] g[3 2] p[2] h[2 4] e[3];
pzem begin j1 3 = var: v x y[2] z[2 3]; set v slavenum; set x 7+(8*\"v\"); set y[0] \"x\"+1;
  set y[1] \"x\"*2; loop 0 1 loop 0 2 set z[#1 #2] (10*#1)+#2; stop stop return;
pzem wait j1;" "
slaveget [j1] m x; quote slices 'm[0]' 'm[1]' 'm[2]';
slaveget [j1] s + x; quote plus 's';
set s 5; slaveget [j1] s += x; quote plus= 5 's';
set s 0; slaveget [j1] s > x; quote max 0 's';
slaveget [j1] s & x; quote and 's'; pzem kill j1; zzz;" "
set s 5; slaveget [j1] s &= x; quote and= 5 's';
set s 10; slaveget [j1] s ?>= x; quote ge 10 's';
slaveget [j1] p + y; quote y plus 'p[0]' 'p[1]';
slaveget [j1 1] s x; quote one task 's';
slaveget [j1] g y; quote 'g[0 0]' 'g[0 1]' 'g[1 0]' 'g[1 1]' 'g[2 0]' 'g[2 1]'; pzem kill j1; zzz;" "
slaveget [j1 2] h[0] z[1]; quote 'h[0 0]' 'h[0 1]' 'h[0 2]' 'h[0 3]';
slaveget [j1 0] h z; slaveget [j1 0] p x; slaveget [j1] e nosuch; quote 'e[0]' 'e[1]' 'e[2]';
clbuffer; pzem getbufs j1; svtxt; pzem kill j1; zzz;" "
slaveset [j1] ; set k 4; slaveset [j1 1] x   'k' ; slaveset [j1] y[0] \"v\" ;
slaveset [j1 2] x 3 + ; slaveget [j1] m x; quote 'm[0]' 'm[1]' 'm[2]'; slaveget [j1] g y; quote 'g[0 0]' 'g[1 0]' 'g[2 0]';
pzem kill j1; zzz;" | awk '/syntax error in task/ { b = b $0 "\n"; next }
    { if (b != "") { printf "%s", b | "sort"; close("sort"); b = "" } print }' |
    sed -E 's/^[0-9]+:[0-9]{2}:[0-9]{2} +Totals:/(run time)  Totals:/'
