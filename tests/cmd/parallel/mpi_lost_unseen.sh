# A pool member whose death nobody sees before the next "pzem begin" hands it out: the members
# keep no lifeline (ZEM_POOL_NO_LIFELINE, a switch for this test), and under the README's launch
# form the launcher tells nobody of the death. Each member handed out must say that it took its
# job before the job's communicators are set up (a set-up with a dead member would wait for
# ever): the killed one never does, and after the time of a ping the master gives it up, says
# so, and the job of two tasks fails for want of members (one left); a job of one task then
# runs on the member left, and the run ends.
source ./_mpi.sh
mpi_launch=()
export ZEM_POOL_NO_LIFELINE=1
zem_mpi 2 "proc _cytb10.dat; system sh _kill_member_mpi.sh 1 ^ pzem begin j1 2 = return;
pzem begin j2 1 = return; pzem get j2; zzz;" |
    grep -E '^P-ZEM: lost|^P-ZEM: It couldn.t spawn|^Got results'
