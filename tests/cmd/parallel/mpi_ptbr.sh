# Parallel TBR over MPI (a pool of four): one tree swapped by the tasks of a job, moves taken
# in order of score ("swap 0"), in task order ("swap - 0") and with task 0 only deciding
# ("swap + 0"), with 2 to 4 tasks. On 56 taxa (Loconte 1991) from a random tree, and on ten
# cytochrome b sequences from a random tree, where the tree is of the shortest length that
# phangorn finds (tests/oracle/ptbr_cytb10.tsv); one of these jobs is swapped by "again".
# Claims hold whatever the order in which the tasks' moves arrive (_ptbr_check.sh). Each job
# has a pool of its own: a pool member whose last task is still ending is not free at once.
source ./_mpi.sh
source ./_ptbr_check.sh
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
shortest=$(awk '$1 == "cytb10" { print $2 }' "$src/tests/oracle/ptbr_cytb10.tsv")
# job DATA SEED TASKS JOB OPTIONS: one job swapping a random tree, then its tree checked alone.
job() {
    zem_mpi "$3" "proc $1; hold 20; rseed $2; randtrees 1;
pzem begin $4 $3 $5; pzem get $4;
tchoose 1; length; bbreak=nomulpars; length; zzz;"
}
{
    job _sector_loconte56.dat 3 3 p1 "/swap 0 = return text;"
    job _sector_loconte56.dat 3 2 p2 "/swap - 0 = return text;"
    job _sector_loconte56.dat 3 4 p3 "/swap + 0 = return text;"
} >job.txt
ptbr_check job.txt
{
    job _cytb10.dat 1 4 c1 "/swap 0 = return text;"
    job _cytb10.dat 2 3 c2 "/swap - 0 = return text;"
    job _cytb10.dat 4 2 c3 "= return; pzem again c3 /swap + 0 = return text;"
} >job.txt
ptbr_check job.txt "$shortest"
