# Scores of fixed trees with sets of ambiguous homology ("xlinks =="): lengths ("scores"),
# the members' steps of a reconstruction ("cscores") and the recoded states with the least
# steps ("vlinks !"), the counts of recoded states of every kind of set ("vlinks !!"), a set
# whose parts become inapplicable together, and the costs of single transformations between
# recoded states ("vlinks >") under costs of parts, a dynamic link and costs between parts.
#
# Data d1: t0 00? t1 11? t4 10? are scored in the two base groups A (char. 0) and B (char. 1);
# t2 ??1 and t3 ??0 only in the later group C (char. 2). Recoded states: the own parts (a,b)
# (4), C aligned with A holding state s while B is absent (2), C with B while A is absent (2).
# The outgroup t0 limits the root to (0,0). With set costs ar(A), ar(B) for a part arising and
# h(A), h(B) for C homologized with A or B, the case table of part costs gives:
#   (a,b) -> C@A s: h(A) + [a!=s] + ar(B)     (a,b) -> C@B s: ar(A) + h(B) + [b!=s]
#   C@A s -> (a,b): h(A) + [s!=a] + ar(B) + 1 (B arises, and so does its state)
#   C@A s -> C@A s': [s!=s'];  C@A s -> C@B s': ar(A) + ar(B) + 1
# Tree 0 (t0 (t1 (t2 (t3 t4)))): t2 and t3 sit apart, each below an own part (every path to
# them leaves an own node). Tree 1 (t0 (t1 (t4 (t3 t2)))): one node above t2 and t3 aligned.
# All costs 1: tree 0 = root (0,0) -> (1,0) 1, -> t1 (1,1) 1, -> t2 C@A 1: 2, -> t3 C@B 0: 2,
#   t4 0: 6; tree 1 = 1 + 1 + (1,0) -> C@A 1: 2, -> t3 C@A 0: 1 = 5. Least steps (frames
#   C@A and C@B): merged base characters 1 + 1, parts changing: h 1 + ar 1 = 4 (the base
#   group left without a later part is charged once, as arising, not also as missing).
# ar 3, 3, h(A) 2, h(B) 1: tree 0 = 1 + 1 + t2 (C@A 1: 5, C@B 1: 4 + 1) 5 + t3 C@B 0: 4 = 11;
#   tree 1 = 1 + 1 + (1,0) -> C@B 0: 4, -> t2 C@B 1: 1 = 7; least steps: base steps 2,
#   parts: the smaller of h(A) + ar(B) = 5 and ar(A) + h(B) = 4: 6.
# Data d2 (groups of two characters): tree 1 (t0 ((t1 t4) (t2 (t3 t5)))) = root (00|00) ->
#   (10|00) 1, own part of t1 (11|01) 2 and t4 (10|10) 1, (10|00) -> C@A (1,0): h 1 + 1
#   change + ar(B) 1, and inside the aligned part (1,0), (0,1), (1,1) two changes: 8.
# Two levels (d3, C only in state 1, D only in 0): tree 0 costs 6 as d1's tree 0 does (t2 at
#   level 1 and t3 at level 2 each one own part away: 2 + 2, with 1 + 1 above); tree 1 also 6:
#   (1,0) -> C@A 1: 2, then C@A 1 -> D@A 0: h(D,A) 1 + 1 change = 2, with 1 + 1 above.
# Counts ("vlinks !!") of three base groups of one binary character and a later level of two:
# own parts 2^3 = 8; the two later groups on distinct base groups, each with 2 states: any
# order 3 x 2 = 6 placements (32 states), keeping the order ("==>") 3 (20), adjacent
# ("==>>") 2 (16), the first group never on base group 0 ("!") 2 x 2 = 4 (24); two levels of
# one group over two base groups: 4 + 2 x 2 + 2 x 2 = 12.
# Parts inapplicable together (d5: char. 3 in state 0 makes every base character of the set
#   inapplicable, "<< ALSET0 - >>", so the set's parts become inapplicable together; t5 lacks
#   the set): 9 recoded states (own parts 4 and all absent 1 beside char. 3; the aligned ones
#   with char. 3 in state 1 only, 2 + 2). An own part (a,b) vanishing costs nothing, C arising
#   on A from (a,b) costs h 1 + [a!=s] + ar(B) 1, going back 1 + [s!=a] + B arising with its
#   state 2. Tree 0 (t0 (t1 (t2 (t3 (t4 t5))))): (1,0) inside, 1 + 1 + t2 2 + t3 (C@B 0) 2 + t5
#   (char. 3 changes) 1 = 7; tree 1 (t0 (t5 (t1 (t4 (t3 t2))))): 1 (t5) + 1 + 1 + (1,0) ->
#   C@A 1: 2, -> t3 C@A 0: 1 = 6.
# Single transformations ("vlinks >", d6 with d1's costs and a dynamic link adding 2 when C
#   moves from A to B while char. 5 is 1): 0 (0,0) -> 5 C@A 1: 2 + 1 + 3 = 6; back 2 + 1 + 3
#   + 1 = 7; 4 C@A 0 -> 6 C@B 0: ar(A) 3 + ar(B) 3 + B's state 1 + the link 2 = 9; 0 -> 6 C@B
#   0: 3 + 1 = 4; 4 -> 5: 1. Three base groups and later groups D, E: 8 (D@A 0, E@B 0) -> 16
#   (E@A 0, D@B 0): h(E,A) 1 + h(D,B) 1 = 2; with a cost between parts D -> E of 2 the change
#   on A costs 2 (E -> D stays 1): 3; with both costs 0 the change costs 0, which is raised to
#   1 with the warning.
# Member steps ("cscores") are the cost table's terms along the branches of a reconstruction:
#   member changes to each base character, a part arising or vanishing to the first character
#   of its base group, a part homologized (or unaligned again) to the first character of its
#   later group; they add up to the length. d7, own parts below aligned ones in tree 0: root
#   (0,0) -> (1,0) 1, -> t1 1, -> t2, t3 and t5 2 each (every own node -> aligned leaf): 8; the
#   members' steps add up to 8. d4 (three base groups, two later) on the same tree: 11, and
#   its five members' steps add up to 11.
export LC_ALL=C
d7="xread 3 6 t0 00? t1 11? t2 ??1 t3 ??0 t4 10? t5 ??1;"
d5="xread 4 6 t0 00?1 t1 11?1 t2 ??11 t3 ??01 t4 10?1 t5 ---0;"
d6="xread 6 5 t0 000??1 t1 110??1 t2 ???101 t3 ???011 t4 011??1;"
d1="xread 3 5 t0 00? t1 11? t2 ??1 t3 ??0 t4 10?;"
d2="xread 6 6 t0 0000?? t1 1101?? t2 ????10 t3 ????01 t4 1010?? t5 ????11;"
d3="xread 4 5 t0 00?? t1 11?? t2 ??1? t3 ???0 t4 10??;"
d4="xread 5 6 t0 000?? t1 110?? t2 ???10 t3 ???01 t4 011?? t5 ???11;"
trees="tread (t0 (t1 (t2 (t3 t4)))) * (t0 (t1 (t4 (t3 t2))));"
session() {
    "$ZEM" bground "log stdout; macro=; report-; xlinks=3+; $1 quit;" </dev/null 2>/dev/null
}
echo "=== all costs 1"
session "$d1 xlinks == 0 / 1 = 2; $trees scores; cscores; vlinks !;"
echo "=== costs of parts"
session "$d1 xlinks == [3] 0 / [3] 1 = [2:0 1:1] 2; $trees scores; cscores; vlinks !;"
echo "=== groups of two characters"
session "$d2 xlinks == 0 1 / 2 3 = 4 5;
    tread (t0 (t1 (t2 (t3 (t4 t5))))) * (t0 ((t1 t4) (t2 (t3 t5)))); scores; cscores; vlinks !!;"
echo "=== two later levels"
session "$d3 xlinks == 0 / 1 = 2 = 3; $trees scores; vlinks !;"
echo "=== counts of recoded states"
session "$d4 xlinks == 0 / 1 / 2 = 3 / 4; vlinks !!; xlinks - 0;
    xlinks ==> 0 / 1 / 2 = 3 / 4; vlinks !!; xlinks - 0;
    xlinks ==>> 0 / 1 / 2 = 3 / 4; vlinks !!; xlinks - 0;
    xlinks == 0 / 1 / 2 = 3 ! 0 / 4; vlinks !!;"
echo "=== parts inapplicable together"
session "$d5 xlinks == 0 / 1 = 2; xlinks = 3 0 << ALSET0 - >>; vlinks !;
    tread (t0 (t1 (t2 (t3 (t4 t5))))) * (t0 (t5 (t1 (t4 (t3 t2))))); scores;"
echo "=== single transformations"
"$ZEM" bground "log stdout; macro=; report-; xlinks=3+; cost >>; $d6
    xlinks == [3] 0 / [3] 1 = [2:0 1:1] 3; xlinks 5:1 [+2 3 @ 0 > 1 ];
    vlinks > 0 0 5; vlinks > 0 5 0; vlinks > 0 4 6; vlinks > 0 0 6; vlinks > 0 4 5;
    xlinks - 0; xlinks == 0 / 1 / 2 = 3 / 4; vlinks > 0 8 16;
    cost >> ALSET1 D1 E1 2; vlinks > 0 8 16;
    cost >> ALSET1 D1 E1 0 E1 D1 0; vlinks > 0 8 16; quit;" </dev/null 2>/dev/null
echo "=== member steps add up to the length"
session "$d7 xlinks == 0 / 1 = 2; tread (t0 (t1 (t2 (t3 (t4 t5))))); scores; cscores;
    $d4 xlinks == 0 / 1 / 2 = 3 / 4; tread (t0 (t1 (t2 (t3 (t4 t5))))); scores; cscores;"
