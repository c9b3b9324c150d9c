# The comparison names against the "tcomp" command on the same trees: for every pair of the
# first four trees of each tree-comparison oracle set (random trees with polytomies, taxa
# missing from some trees, one set rooted anywhere), the value of each name over the pair
# "I/J" equals the number the matching "tcomp" option prints for that pair (to the five
# decimals of its table). Where the command refuses the trees (taxa missing from a tree for
# the group-to-group, triplet and clustering-information distances, trees not rooted on a
# terminal for the triplets), the name refuses them with the same message.
export LC_ALL=C
oracle="$CMD_TESTS/../oracle"
all="rfdist:< rrfdist:> rfdistp:<< rrfdistp:>> grpdist:: agrpdist::! tripdist:( tripdistp:(!
atripdist:)! clusdist:@ aclusdist:@! discoeff:= symcoeff:== symcoeffp:=! osr:|"
# Each name with every pair I/J of the first n trees, by the command, by the name or by both;
# one line per pair ("name I/J" and the values, five decimals), or the message that stopped
# the run.
pair_values() {  # base, n, measures, by ("command", "name" or "both")
    : >pairs.run
    for m in $3; do
        for ((i = 0; i < $2; i++)); do
            for ((j = 0; j < $2; j++)); do
                [ $i = $j ] && continue
                echo "quote PAIR ${m%%:*} $i/$j;" >>pairs.run
                [ "$4" = name ] || echo "tcomp ${m#*:} $i / $j;" >>pairs.run
                [ "$4" = command ] ||
                    echo "set r ${m%%:*} $i/$j; quote VALUE '/.5r';" >>pairs.run
            done
        done
    done
    "$ZEM" bground "log /dev/null; macro=; proc $1.dat; collapse none; hold 100;
        proc [ $1.tre; var: r; log stdout; proc pairs.run; zzz;" </dev/null 2>/dev/null |
    tr '\r' '\n' |
    awk 'function flush() { if (line != "") print line; line = "" }
         /^PAIR / { flush(); pair = $2 " " $3; line = pair; next }
         /^Error reading line/ { line = ""; print pair ": refused:", last; exit }
         /^      [0-9]+ / { v = "none"; for (k = 2; k <= NF; k++) if ($k != "--") v = $k
                            line = line " " (v == "none" ? v : sprintf("%.5f", v)); next }
         /^VALUE / { line = line " " sprintf("%.5f", $2); next }
         /[^ ]/ { last = $0; sub(/ +$/, "", last) }
         END { flush() }'
}
# The values by the command and by the name, pair by pair, in one run.
compare_values() {  # set, measures
    base="$oracle/compare_$1"
    n=$(grep -c ';' "$base.tre")
    [ "$n" -gt 4 ] && n=4
    pair_values "$base" "$n" "$2" both |
        awk -v set="$1" 'NF == 4 && $3 == $4 { agree++; next }
            { bad++; print "set " set ": DIFFERS: " $0 }
            END { print "set " set ": " agree + 0 " values agree, " bad + 0 " differ" }'
}
# The message that stops the command on the first pair stops the name too.
compare_refusals() {  # set, measure
    base="$oracle/compare_$1"
    pair_values "$base" 2 "$2" command >command.txt
    pair_values "$base" 2 "$2" name >name.txt
    if grep -q refused command.txt && cmp -s command.txt name.txt; then
        echo "set $1: both refuse: $(cat command.txt)"
    else
        echo "set $1: DIFFERS"
        diff command.txt name.txt
    fi
}
for set in 1 2 3 4 5; do compare_values $set "$all"; done
refusing="grpdist:: agrpdist::! tripdist:( tripdistp:(! atripdist:)! clusdist:@ aclusdist:@!"
others=$(for m in $all; do case " $refusing " in *" $m "*) ;; *) echo "$m" ;; esac; done)
compare_values 6 "$others"
compare_values 7 "$others"
compare_values 8 "$(for m in $all; do case $m in *trip*) ;; *) echo "$m" ;; esac; done)"
compare_refusals 6 "grpdist::"
compare_refusals 7 "clusdist:@"
compare_refusals 8 "tripdist:("
