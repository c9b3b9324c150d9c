# What scoring refuses or warns about with a set of ambiguous homology, in one session
# (../_session.sh) where each case reads its data and defines its set afresh: a rule making a
# later-level character inapplicable; a later character whose weight differs from the base
# character it may be aligned with (the warning, given once per run); a tree not rooted on the
# outgroup (the set limits the root to the outgroup's states); a set with some characters
# inactive; a terminal scored at the base level and at a later level in the same position
# (breaks the rules; "vlinks !", which skips that check, shows a least length of 0); and rules
# whose condition is a homology ("2 @ 0": C aligned with A; with "@!": not aligned) on a
# character outside the set, which joins the set's complex: d1 plus char. 3, 8 states with
# char. 3 free while C is unaligned (own parts 4 x 2), 0 alone when C is on A (2), free when on
# B (2 x 2): 14; with "@!" 4 + 2 x 2 + 2 = 10. Last, the operations refused while a set's
# alignment is open, asked for right after the set is defined, before any scoring has formed
# its complex: counting transformations, and an exact search under implied weights.
export LC_ALL=C
d1="xread 4 5 t0 00?0 t1 11?1 t2 ??11 t3 ??00 t4 10?1; xlinks == 0 / 1 = 2;"
bad="xread 3 5 t0 00? t1 11? t2 0?1 t3 ??0 t4 10?; xlinks == 0 / 1 = 2;"
tree="tread (t0 (t1 (t2 (t3 t4))));"
. "$CMD_TESTS/_session.sh"
while IFS= read -r cmd; do
    eval "text=\"$cmd\""
    setup_case "=== $cmd" "$(echo "$text" | sed 's/;.*//');" "${text#*;}"
done <<'LIST'
$d1 xlinks = 0 1 < 2 - >; $tree length;
$d1 ccode /3 2; $tree length;
$d1 tread (t1 (t0 (t2 (t3 t4)))); length;
$d1 ccode ] 2; $tree length;
$bad $tree length;
$bad vlinks !;
$d1 xlinks = 2 @ 0 < 3 0 >; vlinks !;
$d1 xlinks = 2 @! 0 < 3 0 >; vlinks !!;
$d1 $tree change;
$d1 vodu = 3; ienum;
LIST
run_setup_session "macro=; report-; xlinks=3+;"
