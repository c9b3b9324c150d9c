# Jobs over MPI, the master and a pool of three tasks started together by mpiexec: three
# tasks, each given one stored tree, with a tag and a quoted value of the master in their
# instructions: status (each task's host), spy (the trees of each task in a group of its
# own), the text buffers ("getbufs", shown with "svtxt") and get of their text, a value and
# their trees, grouped by task after "PreviousTrees" of those held before.
source ./_mpi.sh
zem_mpi 3 "proc _cytb10.dat; macro=; hold 20; mult=rep 1 hold 3; var: x; set x 2+3;
pzem begin j1 3 / trees 1 0 = quote from the master 'x'; tagset 7; mult=rep 2 hold 4;
  return text value 3.5;
pzem status; pzem spy j1; tgroup; clbuffer; pzem getbufs j1; svtxt; pzem get j1; tgroup; zzz;"
