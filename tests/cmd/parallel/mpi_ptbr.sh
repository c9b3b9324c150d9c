# Parallel TBR over MPI (a pool of four): one tree swapped by the tasks of a job, moves taken
# in order of score ("swap 0"), in task order ("swap - 0") and with task 0 only deciding
# ("swap + 0"), with 2 to 4 tasks. On 56 taxa (Loconte 1991) from a random tree, and on ten
# cytochrome b sequences from a random tree, where the tree is of the shortest length that
# phangorn finds (tests/oracle/ptbr_cytb10.tsv); one of these jobs is swapped by "again".
# Claims hold whatever the order in which the tasks' moves arrive (_ptbr_check.sh). The jobs
# of one data set run one after another in one master (the pool's members come back between
# them).
source ./_mpi.sh
source ./_ptbr_check.sh
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
shortest=$(awk '$1 == "cytb10" { print $2 }' "$src/tests/oracle/ptbr_cytb10.tsv")
# jobs DATA POOL JOB...: one master with a pool of POOL reads DATA and runs each job "SEED
# TASKS NAME OPTIONS" in turn: a random tree swapped, then the tree got checked alone.
jobs() {
    local data=$1 pool=$2 seed tasks name options cmds=""
    shift 2
    for j in "$@"; do
        read -r seed tasks name options <<<"$j"
        cmds="$cmds keep 0; rseed $seed; randtrees 1; pzem begin $name $tasks $options
pzem get $name; tchoose 1; length; bbreak=nomulpars; length;"
    done
    zem_mpi "$pool" "proc $data; hold 20; $cmds zzz;"
}
jobs _sector_loconte56.dat 4 "3 3 p1 /swap 0 = return text;" "3 2 p2 /swap - 0 = return text;" \
    "3 4 p3 /swap + 0 = return text;" >job.txt
ptbr_check job.txt
jobs _cytb10.dat 4 "1 4 c1 /swap 0 = return text;" "2 3 c2 /swap - 0 = return text;" \
    "4 2 c3 = return; pzem again c3 /swap + 0 = return text;" >job.txt
ptbr_check job.txt "$shortest"
