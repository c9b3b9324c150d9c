# Auto-weighted scores with inactive taxa: a taxon left out of the trees adds no change of
# state. The report scored each taxon missing from the tree as the child of terminal 0, so
# that a character whose other state only an inactive taxon shows scored one change on a tree
# of no steps ("length" 0), and every search reported less than "scores" then gave its trees.
export LC_ALL=C
cat >_inactive.dat <<'DATA'
xread
1 5
A 0 B 1 C 0 D 0 E 0
;
proc/;
DATA
"$ZEM" bground 'log stdout; proc _inactive.dat; vodu + 10; taxcode - 1; keep 0; rseed 1;
    mult = rep 1 hold 1; scores; length; zzz;' </dev/null |
    grep -E '^Best score|^ +0  +[0-9]'
# Every search's reported score is what "scores" gives its trees, with three of the seven
# taxa inactive (two ways).
for off in '1 3 5' '2 4 6'; do
    echo "inactive taxa $off:"
    "$ZEM" bground "log stdout; proc _autowt_seven.dat; vodu + 3; taxcode - $off; rseed 2;
        hold 50; keep 0; mult = rep 3 hold 10; scores; bbreak = spr; scores;
        ratchet = iter 2; scores; drift = iter 2; scores; zzz;" </dev/null |
        awk '/^(Best score|Saved [0-9]+ trees of score)/ { for (i = 1; i <= NF; ++i) if ($i ~ /^[0-9]+\.[0-9]+\.?$/) { v = $i; sub(/\.$/, "", v); reported = v } }
             /^ +0  +[0-9]+[.]/ { if (reported == "") next; ok = 1
                              for (i = 2; i <= NF; ++i) if ($i != reported) ok = 0
                              print (ok ? "as reported" : "reported " reported ", scores " $0); reported = "" }'
done
