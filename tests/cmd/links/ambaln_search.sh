# Searches with a set of ambiguous homology inside a complex: the best score that "mult", the
# exact search and TBR swapping report is the length "scores" gives every tree they keep. Six
# taxa with groups of two characters (the exact search agrees with "mult"), then ten taxa
# with three base groups of two characters, a later level of two groups and two unlinked
# characters (112 recoded states), searched from random addition and swapped from a fixed
# tree, and under implied weighting, where the fits of the members ("fit") add up to the score
# the search reports (the later-level characters count for nothing in the complex's weight).
export LC_ALL=C
d2="xread 6 6 t0 0000?? t1 1101?? t2 ????10 t3 ????01 t4 1010?? t5 ????11;"
d10="xread 12 10 t0 101000????10 t1 000110????00 t2 100001????00 t3 ??????001100
    t4 100010????00 t5 011111????11 t6 ??????000011 t7 111001????01 t8 ??????011001
    t9 111100????11;"
session() {
    "$ZEM" bground "log stdout; macro=; report-; rseed 1; xlinks=3+; $1 quit;" </dev/null 2>/dev/null
}
echo "=== six taxa"
session "$d2 xlinks == 0 1 / 2 3 = 4 5; mult = rep 3; scores; ienum; scores;"
echo "=== ten taxa"
session "$d10 xlinks == 0 1 / 2 3 / 4 5 = 6 7 / 8 9; vlinks !!; mult = rep 3; scores;
    keep 0; tread (t0 ((t1 t3) (t2 (t4 (t6 (t5 (t7 (t8 t9)))))))); bbreak; scores;"
echo "=== ten taxa, implied weights"
session "$d10 xlinks == 0 1 / 2 3 / 4 5 = 6 7 / 8 9; vodu = 3; mult = rep 3; fit;"
