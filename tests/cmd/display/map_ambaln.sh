# Maps and synapomorphies with a set of ambiguous homology ("xlinks =="): the later group C
# (char. 2) is homologized with base group A (char. 0) or B (char. 1), or is absent.
#   d1: t0 00? t1 11? t2 ??1 t3 ??0 t4 10?  (t2 and t3 have C only; the others A and B only)
# Worked out from the single-tree maps ("map -", "apo -"), which already show the positions:
# in tree (t0 (t1 (t2 (t3 t4)))) t2 is C@A ("/(0)") and t3 C@B ("/(1)"); in tree
# (t0 ((t1 t2) (t3 t4))) t2 may be C@A or C@B ("/(0,1)"), and there both A and B change their
# homology on t2's branch ("(=) --> (2)"), where in the first tree only A does.
#   - "map" draws a taxon that has A or B as "[-]" for char. 2 (C absent there), not "?".
#   - "map [" and "map [-" show the positions that each node takes in any of the trees: with
#     two copies of the first tree, t2 /(0) and t3 /(1); with both trees t2 /(0,1). Names
#     within the set ("Thumb", "Index", "Digit"; groups of two characters add the place,
#     "A0.1") follow the numbers in the list when names are on.
#   - "apo [-", "apo [" and "apo >" report a change of homology only when it happens in every
#     tree: t2 gets Digit@Thumb (|2@0) with both trees, and not Digit@Index, which only the
#     second tree shows (whichever order the trees are read in).
#   - Down-pass maps are refused while sets of ambiguous homology are in effect.
d1="xread 3 5 t0 00? t1 11? t2 ??1 t3 ??0 t4 10?;"
first="(t0 (t1 (t2 (t3 t4))))"
second="(t0 ((t1 t2) (t3 t4)))"
session() {
    "$ZEM" bground "log stdout; report-; xlinks=3+; $1 zzz;" </dev/null |
        sed '1,/trees read/d'
    echo "status ${PIPESTATUS[0]}"
}
echo "=== one tree twice"
session "$d1 xlinks == 0 / 1 = 2; tread $first * $first;
    map 0 / 2; map [- / 2; map [ / 2; apo [-; apo [; apo >;"
echo "=== two trees, named groups"
session "$d1 xlinks == {Thumb} 0 / {Index} 1 = {Digit} 2; tread $first * $second;
    map [ / 2; apo [-; apo [; apo > (8); cnames =; map [- / 2; apo [-; apo >;"
echo "=== the same trees in the other order"
session "$d1 xlinks == {Thumb} 0 / {Index} 1 = {Digit} 2; tread $second * $first;
    apo [; cnames =; apo >;"
echo "=== groups of two characters"
session "xread 6 6 t0 0000?? t1 1101?? t2 ????10 t3 ????01 t4 1010?? t5 ????11;
    xlinks == 0 1 / 2 3 = 4 5; tread (t0 (t1 (t2 (t3 (t4 t5))))) * (t0 ((t1 t4) (t2 (t3 t5))));
    cnames =; map [- / 4 5; map - 1 / 4;"
echo "=== down-pass states"
session "$d1 xlinks == 0 / 1 = 2; tread $first; map : / 2;"
session "$d1 xlinks == 0 / 1 = 2; tread $first; map ! / 2;"
