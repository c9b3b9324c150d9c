# Under auto-weighting a search reports and stores the scores that "scores" gives its trees.
# The searches started their first reconstruction with a polymorphic terminal at the lowest
# state of its cell, so where nothing was left to choose they scored a tree above its own
# score (poly: 3 for a tree of 2). And a candidate move whose clade met a state of its branch
# kept the character's score from the clipped tree: the best reconstructions of the two parts
# need not make one of the whole tree, so trees were stored, and reported, below what they
# score (ccode, additive: 5 for trees of 6, 54.84083 for one of 54.93170). The second case
# went wrong when only the first fault was mended.
export LC_ALL=C
write() { printf 'nstates 32;\nxread\n%s\n;\nproc/;\n' "$2" >"_$1.dat"; }
write poly '3 5 t00 231 t02 021 t06 221 t07 23[14] t08 02[01]'
write read '2 5 t00 33 t01 32 t03 2[03] t06 23 t07 2[03]'
write ccode '2 5 t00 30 t01 ?1 t02 00 t04 40 t10 [01]1'
write additive '9 16
t00 123102410 t02 102112110 t03 122211110 t04 300201200 t05 222220110
t06 310112111 t07 102110021 t08 320100100 t09 122010311 t10 023211111
t11 200222411 t12 113120410 t13 112202120 t14 113112121 t15 111220100
t16 013212310'
while IFS='|' read -r name cmds; do
    echo "$name: $cmds"
    "$ZEM" bground "log stdout; proc _$name.dat; $cmds scores; zzz;" </dev/null |
        grep -E '^Best score \(|^ +[0-9]+ +[0-9]+\.[0-9]'
done <<'EOF'
poly|vodu + 3; hold 40; keep 0; rseed 141; mult=rep 1 hold 1 wagner; bbreak=;
read|vodu + 3; tread (t00 (t01 (t06 (t07 t03)))); bbreak;
ccode|ccode + 0; vodu + 10; hold 40; keep 0; rseed 140; mult=rep 1 hold 1 wagner; bbreak=;
additive|ccode + .; vodu + 10; hold 40; keep 0; rseed 60; mult=rep 1 hold 1 wagner; bbreak=spr;
EOF
rm -f _poly.dat _read.dat _ccode.dat _additive.dat
