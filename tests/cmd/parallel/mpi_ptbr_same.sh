# Parallel TBR over MPI: every task ends with the same tree. With ZEM_PTBR_CHECK set each task
# writes a checksum of its tree's parent vector and its score in its text; every task also
# scores its tree in full at the end, and the moves made without re-scoring must have led to
# that score (else "Internal error in TBR calculations"). Jobs of 2 to 4 tasks in modes 1 to 3
# ("swap - 0", "swap 0", "swap + 0"), under equal weights, implied weighting, and with a
# constraint of monophyly, on 56 taxa (Loconte 1991; also with three continuous characters,
# whose lengths are kept in thousandths) and ten cytochrome b sequences, where
# the tree is of the shortest length phangorn finds (tests/oracle/ptbr_cytb10.tsv). After
# each job the master swaps the tree got serially ("bbreak=nomulpars"), which finds nothing
# better; not under implied weighting, where the same tree reached by other moves can have a fit
# that differs in its last bits: serial TBR takes such a difference for a better move (from the
# tree of one run it moved a clip at the same fit, 43.669217057, and went on to 43.66404), while
# the moves of parallel TBR must lower the fit, so its tree is a TBR optimum that serial TBR can
# still leave, depending on the order in which the tasks' moves came. Last, a task 0 whose own move limit ("bbreak: limit 1") is smaller than its
# worker's refuses the worker's moves beyond it: serial TBR then shortens the tree got.
source ./_mpi.sh
source ./_ptbr_check.sh
export ZEM_PTBR_CHECK=1
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
shortest=$(awk '$1 == "cytb10" { print $2 }' "$src/tests/oracle/ptbr_cytb10.tsv")
# job NAME TASKS MODE DATA SETTINGS START [NOTE]: one job swapping one tree, then the tree
# checked.
job() {
    echo "=== $1: $2 tasks, swap${3:+ $3} 0${5:+, $5}${7:+ ($7)}"
    zem_mpi "$2" "proc $4; $5 hold 20; rseed 3; $6;
pzem begin $1 $2 /swap $3 0 = return text; pzem get $1;
tchoose 1; bbreak=nomulpars; zzz;"
}
{
    job e1 2 - _sector_loconte56.dat "" "randtrees 1"
    job e2 3 "" _sector_loconte56.dat "" "randtrees 1"
    job e3 4 + _sector_loconte56.dat "" "randtrees 1"
    job e4 4 - _sector_loconte56.dat "" "randtrees 1"
    job i1 2 "" _sector_loconte56.dat "vodu=;" "randtrees 1" "not compared"
    job i2 3 - _sector_loconte56.dat "vodu=;" "randtrees 1" "not compared"
    job i3 4 + _sector_loconte56.dat "vodu=;" "randtrees 1" "not compared"
    job k1 3 - _sector_loconte56.dat "force +[1 2 3 4 5 6 7 8 9 10 11 12]; constrain=;" "mult=wagner rep 1 hold 1"
    job k2 4 "" _sector_loconte56.dat "vodu=; force +[1 2 3 4 5 6 7 8 9 10 11 12]; constrain=;" "mult=wagner rep 1 hold 1" "not compared"
    job k3 2 + _sector_loconte56.dat "force +[1 2 3 4 5 6 7 8 9 10 11 12]; constrain=;" "mult=wagner rep 1 hold 1"
} | ptbr_same
# Loconte's taxa with three continuous characters before the others (values made from the
# taxon's row number).
awk '/^104 56/ { body = 1; next } body && /^;/ { body = 0 } body { n++; name[n] = $1; row[n] = $0 }
    END {
        print "nstates 32;"; print "xread"; print "'"'"'continuous and discrete'"'"'"; print "107 56"
        print "&[cont]"
        for (i = 1; i <= n; ++i) printf "%s %.2f %.2f %.2f\n", name[i], (i * 37 % 100) / 10, (i * 53 % 90) / 10, (i * 71 % 80) / 10
        print "&[num]"
        for (i = 1; i <= n; ++i) print row[i]
        print ";"; print "proc/;"
    }' _sector_loconte56.dat >cont56.dat
{
    job n1 3 - cont56.dat "" "randtrees 1"
    job n2 4 "" cont56.dat "vodu=;" "randtrees 1" "not compared"
} | ptbr_same
{
    job c1 4 "" _cytb10.dat "" "randtrees 1"
    job c2 3 - _cytb10.dat "" "randtrees 1"
    job c3 2 + _cytb10.dat "" "randtrees 1"
} | ptbr_same "$shortest"
# The controller's own limit: 1 for task 0, none for its worker.
limited() {
    echo "=== l$1: task 0 with bbreak: $2"
    zem_mpi 2 "proc _sector_loconte56.dat; hold 20; rseed 3; randtrees 1;
pzem begin l$1 2 = macro=; if (slavenum == 0) bbreak: $2; end; return; pzem wait l$1;
pzem again l$1 /swap + 0 = return text; pzem get l$1; tchoose 1; bbreak=nomulpars; zzz;"
}
{
    limited 1 "limit 1"
    limited 2 nolimit
} | ptbr_same
