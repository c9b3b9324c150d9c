# Jobs over PVM with a daemon of the test's own:
#  1. three tasks, each given one stored tree, with a tag and a quoted value of the master in
#     their instructions: status, spy, their text buffers ("getbufs", shown with "svtxt"), the
#     refused switch of back end while the job runs, and get (the trees saved to a file);
#  2. one task returning its text and a value: the text follows "Getting results", and the
#     task's trees go into "Task_0_j2" after the trees held before, which go into
#     "PreviousTrees".
source ./_pvm.sh
zem_pvm "proc _cytb10.dat; pzem pvm; hold 20; mult=rep 1 hold 3; var: x; set x 2+3;
pzem begin j1 3 / trees 1 0 = quote from the master 'x'; tagset 7; mult=rep 2 hold 4;
  return value 3.5 tgroups;
pzem status; pzem spy j1; clbuffer; pzem getbufs j1; svtxt; pzem get j1;
tsave *kept.tre; save; tsave/; zzz;"
zem_pvm "proc _cytb10.dat; pzem pvm; mult=rep 1 hold 2;
pzem begin j2 1 = quote only one; mult=rep 1 hold 2; return text value 1.5;
pzem get j2; tgroup; zzz;"
