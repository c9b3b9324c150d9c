# Extended implied weighting with additive characters whose polymorphic cells are ranges, in a
# weighting set (with and without individual concavities): every search reports what "scores"
# gives its trees. A range can leave a field of the additive coding that no tree changes
# (t11's 0-3 beside 3, 4 and 4 below); the field was given a minimum of one step, so its set
# counted one step less than the tree has and every search reported 0 for trees of 0.09091.
export LC_ALL=C
cat >_range.dat <<'DATA'
xread
3 8
t00 3[01]2 t09 4[12]0 t11 [03]13 t12 4[03]2
t13 3[24]1 t14 [14]42 t15 20[13] t16 4[23]0
;
ccode + .;
proc/;
DATA
check() {
    awk '/^(Best score|Saved [0-9]+ trees of score)/ { for (i = 1; i <= NF; ++i) if ($i ~ /^[0-9]+\.[0-9]+\.?$/) { v = $i; sub(/\.$/, "", v); reported = v } }
         /^ +0  +[0-9]+[.]/ { if (reported == "") next; ok = 1
                              for (i = 2; i <= NF; ++i) if ($i != reported) ok = 0
                              print (ok ? "as reported: " reported : "reported " reported ", scores " $0); reported = "" }'
}
for sets in 'xvodu [ 0;' 'xvodu (; xvodu [ 0;' 'xvodu [ 0 1 2;' 'xvodu (; xvodu [ 0 2; xvodu [ 1;'; do
    echo "$sets"
    "$ZEM" bground "log stdout; vodu =; proc _range.dat; xvodu =; $sets vodu 10; hold 40;
        keep 0; tread (t00 (t12 (t11 t09))); taxcode - 4 5 6 7; bbreak = tbr; scores;
        taxcode + .; keep 0; rseed 1; mult = rep 2 hold 4; scores; drift = iter 3; scores;
        ratchet = iter 2; scores; zzz;" </dev/null | check
done
