# The parallel-job names outside a parallel run: "bground" is 1 in a background run, "plevel" 0
# in a process without a parent, "slavenum" (and slavenum[0]) 0 and slavenum[1] -1 in the top
# master, "waitsuccess" and "deltascore" 0 before any wait or sector; "isinhgroup" needs the
# parallel mode, a job query names no active job, and "taskvar" always stops.
"$ZEM" bground "log stdout; macro=; var: x; set x bground; quote bground 'x'; set x plevel; quote plevel 'x';
set x slavenum; quote slavenum 'x'; set x slavenum[0]; quote 'x'; set x slavenum[1]; quote 'x';
set x waitsuccess; quote waitsuccess 'x'; set x deltascore; quote deltascore 'x'; zzz;" </dev/null
echo "status $?"
cases=(
  'set x isinhgroup[0 0];'
  'set x taskvar[0];'
  'set x bestscore[0];'
  'set x numtrees[j1 2];'
  'set x speed[0];'
)
for c in "${cases[@]}"; do
    "$ZEM" bground "log stdout; macro=; var: x; $c quote not reached; zzz;" </dev/null
    echo "status $?"
done
