# A job of three tasks over MPI (a pool of three under mpiexec), each running
# "mult=replications 2 hold 5" on the 60-taxon slice of Zilla, returns for each task the trees
# that a serial run with that task's seed ("rseed") stores, and their lengths are those that
# phangorn's parsimony() gives them (tests/oracle/parallel_job_lengths.tsv, made by
# tests/oracle/make_parallel_oracle.R). Each task prints its seed ("rseed;").
source ./_mpi.sh
export LC_ALL=C
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
cp "$src/tests/oracle/fullopt_zilla_nonadditive.dat" slice.dat
saves=""
for k in 0 1 2; do saves="$saves tsave *task_$k.tre; save {Task_${k}_j1}; tsave/;"; done
zem_mpi 3 "proc slice.dat; pzem begin j1 3 / notrees = rseed; mult=replications 2 hold 5;
return text; pzem get j1; $saves score; zzz;" >job.txt
seeds=$(sed -n 's/^   Random seed is \([0-9]*\) *$/\1/p' job.txt)
# The lengths ZEM gives the stored trees, in order ("score": a header of column numbers, then
# rows of ten, each led by its first tree's number).
awk '/^Tree lengths/ { on = 1; next }
     on && $1 ~ /^[0-9]+$/ { if (head++) for (i = 2; i <= NF; ++i) print $i }' job.txt >zem_lengths.txt
tail -n +2 "$src/tests/oracle/parallel_job_lengths.tsv" | cut -f3 >oracle_lengths.txt
k=0
for seed in $seeds; do
    "$ZEM" bground "log stdout; proc slice.dat; rseed $seed; mult=replications 2 hold 5;
        tsave *serial_$k.tre; save; tsave/; zzz;" </dev/null >/dev/null 2>&1
    trees=$(grep -c '^(' task_$k.tre)
    if cmp -s task_$k.tre serial_$k.tre; then
        echo "task $k (seed $seed): $trees trees, those of a serial run with its seed"
    else
        echo "task $k (seed $seed): trees differ from a serial run with its seed"
    fi
    k=$((k + 1))
done
if cmp -s zem_lengths.txt oracle_lengths.txt; then
    echo "$(wc -l <zem_lengths.txt) lengths equal phangorn's parsimony()"
else
    echo "lengths differ from phangorn's parsimony():"
    paste zem_lengths.txt oracle_lengths.txt
fi
