# A task's member that dies while a sub-job its task began is still held (its member returned,
# waiting to be released): the master finds the member gone and its task dead, and lets the
# sub-job's member go, so that a job of two runs on it and the member left (it waited for a
# release that could never come, and the pool counted it as returning for ever).
source ./_mpi.sh
echo "pzem begin s1 1 = return; system sh _kill_member_mpi.sh 0 ^" > sub.run
zem_mpi 3 "proc _cytb10.dat; pzem begin j1 1 = proc sub.run; return notrees; pzem get j1;
pzem begin j2 2 = return; pzem get j2; zzz;" |
    grep -E "^P-ZEM: (lost|gave|It couldn.t)|^Got results|^NOTE|^ +[0-9]+ *$"
