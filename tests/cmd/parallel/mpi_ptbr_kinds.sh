# Parallel TBR over MPI on data of every kind a search scores: a constraint tree (with taxa
# left floating, and with none), constraint groups, inactive taxa and characters, asymmetric
# step-matrices (with and without implied weighting), continuous characters, a complex of
# linked characters (a penalized rule and a dynamic link), implied weighting with weighting
# sets and with a concavity of its own for some characters, and auto-weighted optimization.
# For each, a job swaps one tree; the master then scores the tree got and swaps it serially
# by TBR. The tree got must score what task 0 reported, and serial TBR must find nothing
# shorter (the parallel swap ends only at a TBR optimum), whatever the order of the moves.
# The kinds run one after another in one master (each reads its data afresh; links are enabled
# before the first data are read).
source ./_mpi.sh
L=_sector_loconte56.dat
rest=$(seq -s ' ' 10 55)
wagner="mult=rep 1 hold 1 wagner"
# GROUP|NAME|SETUP|START|TASKS|SWAP
list="1|complex|xlinks=3; proc $L; xlinks 0:0 <+1 1 0 > 2:1 [+2 3 0>1 ];|$wagner|3|0
1|floating constraint tree|proc $L; force == (0 (1 2) (3 4 5) (6 7 8 9)); constrain=;|$wagner|3|0
1|constraint tree|proc $L; force == (0 (1 2) (3 4 5) (6 7 8 9) $rest); constrain=;|$wagner|2|+ 0
1|constraint groups|proc $L; force + [1 2 3 4 5 6 7 8 9 10 11 12] + [30 31 32 33] - [20 21 22 23]; constrain=;|$wagner|3|- 0
1|inactive taxa and characters|proc $L; taxcode - 3 7 11; ccode ] 0-9;|$wagner|3|0
1|asymmetric costs|proc $L; costs 0 = 0>1 2 1>0 1; costs 3 = 0>1 3 1>0 1 0>2 2;|$wagner|3|+ 0
1|auto-weighted|vodu + 3; proc $CMD_TESTS/weights/_vodu_ten.dat;|$wagner|2|- 0
1|continuous|vodu -; proc _cont_ptbr.dat;|$wagner|2|0
1|implied weighting, asymmetric costs|vodu = 3; proc $L; costs 0 = 0>1 2 1>0 1; costs 3 = 0>1 3 1>0 1 0>2 2;|$wagner|3|- 0
1|weighting sets|vodu = 5; proc $L; xvodu =; xvodu [ 0-20 ; xvodu [ 21-50 ;|$wagner|3|0
1|concavities of characters|vodu = 5; proc $L; xvodu ( 0-30 / 3 ;|$wagner|2|+ 0"
# A matrix of continuous characters big enough for moves to compete.
awk 'BEGIN { srand(7); print "nstates cont;\nxread\n6 16"
    for (t = 0; t < 16; ++t) { printf "T%d", t; for (c = 0; c < 6; ++c) printf " %.2f", rand() * 10; print "" }
    print ";" }' >_cont_ptbr.dat
declare -A cmds
while IFS='|' read -r group name setup start tasks swap; do
    cmds[$group]+="$setup hold 20; keep 0; rseed 3; $start; keep 1; quote KIND $name;
pzem begin p$group $tasks /swap $swap = return text; pzem get p$group;
tchoose 1; scores; bbreak=nomulpars; scores;
"
done <<<"$list"
for group in "${!cmds[@]}"; do
    ZEMTEST="$ZEMTEST-$group" mpi_pool=3 zem_mpi_master "log stdout; ${cmds[$group]} zzz;" \
        >"ptbr$group.txt" 2>&1 &
done
wait
# For each kind: the score task 0 reported, the score of the tree got, the score after serial
# TBR (the first row of the two score tables after the job's results).
while IFS='|' read -r group name setup start tasks swap; do
    echo "=== $name"
    awk -v kind="$name" '
    $0 == "KIND " kind { k = 1; next }
    k && /^KIND / { k = 0 }
    k && /Internal error/ { print "task:", $0 }
    k && /fulfill/ { print "the tree got breaks the constraints" }
    k && /Parallel TBR-swapper, score/ { reported = $NF }
    k && /^Got results from/ { got = 1; next }
    k && got && $1 == "0" && NF == 2 { s[++n] = $2 }
    END {
        if (reported == "" || n < 2) { print "--- no score reported or tables missing"; exit }
        print (s[1] == reported ? "the tree got scores what task 0 reported" \
                                : "task 0 reported " reported ", the tree got scores " s[1])
        print (s[2] == s[1] ? "serial TBR finds nothing shorter" \
                            : "serial TBR shortens it to " s[2])
    }' "ptbr$group.txt"
done <<<"$list"
