# The ratchet on a set of ambiguous homology (three base groups of two characters, a later level
# of two groups; members of the later level missing where the base has data and the reverse)
# with twelve characters outside the set, a few of them weighing 2 or 3: under equal weights,
# and under implied weighting down-weighting only and fusing every three iterations.
# Under implied weighting the base characters of the set keep their weight in the down-weighted
# cycles, the other characters do not. Every tree the ratchet saves has the score it reports
# ("scores" of each tree), and the weights after it are the user's (the "ccode" listing before
# and after is the same). The ratchet's passing weights differ between characters that can be
# aligned, which the packing notes once; that note is left out here.
export LC_ALL=C
data="xread 22 16 t0 001100????110011110001 t1 011101????111000010100 t2 ??????1101101110111001
t3 001010????110101001010 t4 001010????001110010101 t5 ??????0001001000100011
t6 001000????011000111100 t7 110110????101001100010 t8 ??????1100101001100101
t9 100110????101111111101 t10 010000????100010000111 t11 ??????1010101010101100
t12 000100????001010110100 t13 001100????010010011110 t14 ??????0111110000110111
t15 000100????100111010110;"
cases='equal weights, up and down|vodu-;|iter 4 numsubs 10 up 30 down 30
implied weighting, down only|vodu=3;|iter 4 numsubs 10 up 0 down 60 noequals
implied weighting, fusing|vodu=3;|iter 6 numsubs 10 fusefreq 3 up 30 down 30'
while IFS='|' read -r name weighting options; do
    "$ZEM" bground "log stdout; macro=; report-; xlinks=3+; $data
xlinks == 0 1 / 2 3 / 4 5 = 6 7 / 8 9; ccode /2 10 11 /3 12; $weighting hold 100;
rseed 2; mult=rep 1 hold 1; ccode; quote BEFORE; ratchet=$options; scores; ccode; zzz;" </dev/null |
        awk -v name="$name" '
            /^Ccode/ { c = 1; n = 0; ++listing; next }
            c { cc[listing, ++n] = $0; nn[listing] = n; if (/;/) c = 0 }
            /^Best score \(TBR\)/ { start = $4; sub(/\.$/, "", start) }
            /ratchet iterations completed/ { print name ": from " start ", " $0 }
            /^Saved [0-9]+ trees of score/ { saved = $NF; sub(/\.$/, "", saved); trees = $2; print }
            /^(Tree lengths|Adjusted homoplasy)/ { t = 1; next }
            t && /^ *$/ { if (seen) t = 0; next }
            # the rows of scores (the column numbers are below 30, the lengths above, the fits
            # have decimals)
            t && NF > 1 && ($2 ~ /\./ || $2 + 0 >= 30) {
                seen = 1; for (i = 2; i <= NF; ++i) { ++got; if ($i != saved) bad = bad " " $i } }
            END {
                same = listing == 2 && nn[1] == nn[2] && nn[1] > 0
                for (i = 1; i <= nn[1] && same; ++i) if (cc[1, i] != cc[2, i]) same = 0
                print "  the weights after the ratchet are the user'"'"'s: " (same ? "yes" : "no")
                print "  every tree saved has the score reported: " (got == trees && bad == "" ? "yes" : "no (" got " scores:" bad ")")
            }'
done <<<"$cases"
