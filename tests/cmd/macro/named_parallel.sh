# The parallel-job names outside a parallel run: "bground" is 1 in a background run, "plevel" 0
# in a process without a parent; "isinhgroup" needs the parallel mode,
# "taskvar" always stops, and the names whose routines this version lacks refuse.
"$ZEM" bground "log stdout; macro=; var: x; set x bground; quote bground 'x'; set x plevel; quote plevel 'x'; zzz;" </dev/null
echo "status $?"
cases=(
  'set x isinhgroup[0 0];'
  'set x taskvar[0];'
  'set x bestscore[0];'
  'set x slavenum;'
  'set x waitsuccess;'
  'set x deltascore;'
  'set x speed[0];'
  'set x treeparts[2 0];'
)
for c in "${cases[@]}"; do
    "$ZEM" bground "log stdout; macro=; var: x; $c quote not reached; zzz;" </dev/null
    echo "status $?"
done
