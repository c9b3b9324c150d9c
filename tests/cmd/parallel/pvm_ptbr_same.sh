# Parallel TBR over PVM: every task ends with the same tree (each task writes a checksum of its
# tree's parent vector and its score with ZEM_PTBR_CHECK set, which PVM passes to the tasks
# through PVM_EXPORT), in modes 1 to 3, under equal weights, implied weighting and with a
# constraint of monophyly, and (on ten cytochrome b sequences, quicker to optimize) under
# auto-weighted optimization; serial TBR finds no better tree (not compared under implied
# weighting: see mpi_ptbr_same.sh).
source ./_pvm.sh
source ./_ptbr_check.sh
export ZEM_PTBR_CHECK=1 PVM_EXPORT=$PVM_EXPORT:ZEM_PTBR_CHECK
# job NAME TASKS MODE SETTINGS START [NOTE [DATA]]
job() {
    echo "=== $1: $2 tasks, swap${3:+ $3} 0${4:+, $4}${6:+ ($6)}"
    zem_pvm "proc ${7:-_sector_loconte56.dat}; pzem pvm; hold 20; $4 rseed 3; $5;
pzem begin $1 $2 /swap $3 0 = return text; pzem get $1; tchoose 1; bbreak=nomulpars; zzz;"
}
{
    job e1 3 - "" "randtrees 1"
    job i1 2 "" "vodu=;" "randtrees 1" "not compared"
    job k1 4 + "force +[1 2 3 4 5 6 7 8 9 10 11 12]; constrain=;" "mult=wagner rep 1 hold 1"
    job a1 3 "" "vodu+;" "randtrees 1" "" _cytb10.dat
} | ptbr_same
