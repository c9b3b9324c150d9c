# The swappers under constraints, by kinds of data: after every search "mono -" names no stored
# tree (no tree breaks a constraint), and every stored tree's fresh score is the best score the
# search reported (no tree worse than it is kept). Kinds: plain morphology, implied weighting,
# inactive taxa (3 and 12, members of constrained groups), and continuous characters beside
# asymmetric step matrices. Constraints: a positive group; two negative groups; a constraint
# tree; the same tree with the taxa it leaves out floating ("force =="); two dozen positive and
# negative groups, which take more than one word of the packed constraint matrices (none of
# the negative groups holds an inactive taxon: one of two taxa left would be a group of one). Swaps:
# "mult" with SPR and with TBR, and "bbreak" from a Wagner tree with limited SPR and TBR moves,
# in the pre-arranged clipping order and in a random one.
export LC_ALL=C
cp "$CMD_TESTS/search/_longrich2010.nex" "$CMD_TESTS/search/_table16.dat" .
kinds=(
"plain|20|proc _longrich2010.nex;"
"implied|20|proc _longrich2010.nex; vodu = 3;"
"inactive|20|proc _longrich2010.nex; taxcode - 3 12;"
"cont+sankoff|16|proc _table16.dat; costs 5 = 0>1 1 1>0 3; costs 9 = 0>1 2 1>0 1;"
)
swaps=("mult=rep 2 hold 20 spr" "mult=rep 2 hold 20 tbr" "bbreak=spr limit 2" "bbreak=tbr limit 3"
    "bbreak=tbr preproc" "bbreak=tbr randclip" "bbreak=spr randclip")
check="set n ntrees; loop 0 'n' set x score[#1]; quote tree 'x'; stop; mono -;"
for k in "${kinds[@]}"; do
    name=${k%%|*} rest=${k#*|}
    ntax=${rest%%|*} setup=${rest#*|}
    others=$(seq -s ' ' 12 $((ntax - 1)))
    cons=(
        "pos|force +[2 3 4 5 6 7 8 9];"
        "neg|force -[10 11] -[12 13 14];"
        "tree|force = (0 (1 2) (3 4 5 (6 7)) (8 9 10 11 $others));"
        "float|force == (0 (1 2) (3 4 5 (6 7)) (8 9 10 11));"
        "many|force +[2 3 4 5 6 7 8 9] [2 3] [4 5 6] -[1 2] [1 4] [1 5] [1 6] [1 7] [1 8] [1 9]
            [1 10] [1 11] [1 13] [1 14] [1 15] [2 4] [6 8] [7 9] [10 13] [11 14] [4 13];"
    )
    for c in "${cons[@]}"; do
        cmds="macro=; var: x n; macfloat 5; $setup hold 100; ${c#*|} constrain =;"
        i=0
        for s in "${swaps[@]}"; do
            i=$((i + 1))
            case "$s" in
                bbreak*) pre="keep 0; rseed $i; mult=rep 1 hold 5 wagner;" ;;
                *) pre="keep 0; rseed $i;" ;;
            esac
            cmds="$cmds quote ==start $name ${c%%|*} [$s]; $pre $s; $check quote ==end;"
        done
        "$ZEM" bground "log stdout; $cmds zzz;" </dev/null 2>&1 | awk '
            /^==start/ { hdr = substr($0, 9); best = ""; n = 0; bad = 0; viol = 0; inv = 0; next }
            /[Bb]est score( \((TBR|SPR)\))?:? [0-9.]+/ {
                t = $0; sub(/.*[Bb]est score( \((TBR|SPR)\))?:? /, "", t); best = t + 0; next
            }
            /^tree / { ++n; if ($2 - best > 2e-5 || best - $2 > 2e-5) bad++; next }
            /^Tree\(s\) violating/ { inv = 1; next }
            inv && /^ +[0-9]+ / { viol += gsub(/X/, "X") }
            /^==end/ {
                printf "%-36s %s, %s\n", hdr, bad ? bad " of " n " trees worse than " best : "scores agree",
                    viol ? viol " BREAK CONSTRAINTS" : "constraints kept"
                inv = 0; next
            }
            /[Ee]rror|Sorry|Cannot/ { print hdr ": " $0 }'
    done
done
rm -f _longrich2010.nex _table16.dat
