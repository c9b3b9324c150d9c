# The big tree seen from a task that analyses a sector of it (MPI, a pool of two): on 56 taxa
# (Loconte 1991), the sector of 3 branches around node 60 of a Wagner tree, one task. In the
# task, "bigntax" is the number of the last taxon of the master's data, "biginsect" lists the
# nodes of the master's tree whose group the task's tree 0 (the sector as sent) has, and
# "nodtosect" gives the task's node for the first of them (a taxon of the sector); on a random
# tree of the sector's taxa, "bignotsect" lists the nodes whose group it lacks.
source ./_mpi.sh
zem_mpi 2 "proc _sector_loconte56.dat; hold 100; rseed 1; mult=rep 1 hold 1 wagner;
pzem begin d1 / trees 1 0 / sectors d 60 3 = macro=; var: big in out first node ins[120];
  set big bigntax; set ins biginsect[0]; set in listsize; set first \"ins[0]\";
  set node nodtosect[\"first\" 0]; randtrees 1; set ins bignotsect[1]; set out listsize;
  var big; var in; var first; var node; var out; return text;
pzem get d1;" | sed -n '/^Getting results/,$p'
