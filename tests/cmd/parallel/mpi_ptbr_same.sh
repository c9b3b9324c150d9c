# Parallel TBR over MPI: every task ends with the same tree. With ZEM_PTBR_CHECK set each task
# writes a checksum of its tree's parent vector and its score in its text; every task also
# scores its tree in full at the end, and the moves made without re-scoring must have led to
# that score (else "Internal error in TBR calculations"). Jobs of 2 to 4 tasks in modes 1 to 3
# ("swap - 0", "swap 0", "swap + 0"), under equal weights, implied weighting, auto-weighted
# optimization, and with a constraint of monophyly, on 56 taxa (Loconte 1991; also with three
# continuous characters, whose lengths are kept in thousandths), ten cytochrome b sequences,
# where the tree is of the shortest length phangorn finds (tests/oracle/ptbr_cytb10.tsv), and
# fourteen taxa of Asher 2005; the jobs of one data set and setting run one after another in
# one master. After each job the master swaps the tree got serially ("bbreak=nomulpars"),
# which finds nothing better; not under implied weighting, where the same tree reached by
# other moves can have a fit that differs in its last bits: serial TBR takes such a difference
# for a better move (from the tree of one run it moved a clip at the same fit, 43.669217057,
# and went on to 43.66404), while the moves of parallel TBR must lower the fit, so its tree is
# a TBR optimum that serial TBR can still leave, depending on the order in which the tasks'
# moves came. Last, a task 0 whose own move limit ("bbreak: limit 1") is smaller than its
# worker's refuses the worker's moves beyond it: serial TBR then shortens the tree got.
source ./_mpi.sh
source ./_ptbr_check.sh
export ZEM_PTBR_CHECK=1
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
shortest=$(awk '$1 == "cytb10" { print $2 }' "$src/tests/oracle/ptbr_cytb10.tsv")
# group POOL DATA SETTINGS WHAT JOB...: one master with a pool of POOL reads DATA, takes
# SETTINGS (WHAT says them) and runs each job "NAME|TASKS|MODE|START" in turn: the tree START
# makes (after "rseed 3") swapped by the job's tasks in MODE ("-", "" or "+"), then the tree
# got swapped serially. WHAT ends with "(not compared)" where serial TBR is not compared.
group() {
    local pool=$1 data=$2 settings=$3 what=$4 name tasks mode start cmds=""
    shift 4
    for j in "$@"; do
        IFS='|' read -r name tasks mode start <<<"$j"
        cmds="$cmds quote === $name: $tasks tasks, swap${mode:+ $mode} 0$what; keep 0; rseed 3;
$start; pzem begin $name $tasks /swap $mode 0 = return text; pzem get $name; tchoose 1;
bbreak=nomulpars;"
    done
    zem_mpi "$pool" "proc $data; $settings hold 20; $cmds zzz;"
}
implied=", implied weighting (not compared)"
monophyly="force +[1 2 3 4 5 6 7 8 9 10 11 12]; constrain=;"
{
    group 4 _sector_loconte56.dat "" "" "e1|2|-|randtrees 1" "e2|3||randtrees 1" \
        "e3|4|+|randtrees 1" "e4|4|-|randtrees 1"
    group 4 _sector_loconte56.dat "vodu=;" "$implied" "i1|2||randtrees 1" "i2|3|-|randtrees 1" \
        "i3|4|+|randtrees 1"
    group 3 _sector_loconte56.dat "$monophyly" ", a group constrained" \
        "k1|3|-|mult=wagner rep 1 hold 1" "k3|2|+|mult=wagner rep 1 hold 1"
    group 4 _sector_loconte56.dat "vodu=; $monophyly" ", a group constrained$implied" \
        "k2|4||mult=wagner rep 1 hold 1"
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
    group 3 cont56.dat "" "" "n1|3|-|randtrees 1"
    group 4 cont56.dat "vodu=;" "$implied" "n2|4||randtrees 1"
} | ptbr_same
group 4 _cytb10.dat "" "" "c1|4||randtrees 1" "c2|3|-|randtrees 1" "c3|2|+|randtrees 1" |
    ptbr_same "$shortest"
# Auto-weighted optimization: each worker scans its clips with the auto-weighted swapper's own
# evaluation, the moves are made on the whole tree; on the ten sequences and on fourteen taxa
# of Asher 2005 (each auto-weighted swap of the 56 taxa takes minutes).
cp "$src/tests/data/sectsch_autowt14.dat" autowt14.dat
{
    group 3 _cytb10.dat "vodu+;" ", auto-weighted" "a1|3||randtrees 1" "a2|2|-|randtrees 1" \
        "a3|3|+|randtrees 1"
    group 3 autowt14.dat "vodu+;" ", auto-weighted" "a4|3||randtrees 1"
} | ptbr_same
# The controller's own limit: 1 for task 0, none for its worker.
limited() {
    echo "quote === l$1: task 0 with bbreak $2; keep 0; rseed 3; randtrees 1;
pzem begin l$1 2 = macro=; if (slavenum == 0) bbreak: $2; end; return; pzem wait l$1;
pzem again l$1 /swap + 0 = return text; pzem get l$1; tchoose 1; bbreak=nomulpars;"
}
zem_mpi 2 "proc _sector_loconte56.dat; hold 20; $(limited 1 "limit 1") $(limited 2 nolimit) zzz;" |
    ptbr_same
