# Step matrices with inactive taxa: the search must report the score its stored tree has.
# One: the only taxon holding state 3 is inactive, yet state 3 stays open to the inner nodes
# (the tree (1 2)(0 0) costs 6 through an inner 3); the minimum steps once ignored it, judged
# the character constant at 7 and reported 7 for trees of 6. Two: with a taxon inactive the
# present states of the first character (0 and 2) cost the same both ways and it is packed as
# nonadditive, though it is a state tree; its codes were written as a state tree's two fields,
# the second character's over the first's, and the search reported 2 for trees of 4 (under
# implied weights 0 for 0.09091). Three: the same under implied weights, where a change
# cheaper than the uniform one (0 to 1 costs 1, 0 to 2 costs 2, state 1 held by the inactive
# taxon only) keeps the state tree's two fields; the packer still took the nonadditive codes for
# one field, and the search reported 0.16667 for a tree of 0.33333 (the constraint keeps the
# 0s apart).
export LC_ALL=C
cat >one.dat <<'DATA'
nstates 32;
xread 1 5 t00 1 t05 3 t07 2 t11 0 t12 0 ;
costs 0 = 0/1 3 0/2 4 0/3 1 1/2 4 1/3 2 2/3 3;
ccode ( 0;
proc/;
DATA
cat >two.dat <<'DATA'
nstates 32;
xread 2 5 t00 22 t01 01 t05 11 t17 21 t20 00 ;
costs 0 = 0/1 1 0/2 1 0/3 3 0/4 2 1/2 2 1/3 3 1/4 3 2/3 1 2/4 1 3/4 3; ccode ( 0;
costs 1 = 0/1 1 0/2 1 1/2 2; ccode ( 1;
proc/;
DATA
cat >three.dat <<'DATA'
nstates 32;
xread 1 5 t00 0 t01 0 t02 2 t05 2 t12 1 ;
costs 0 = 0/1 1 0/2 2 1/2 1;
ccode ( 0;
proc/;
DATA
run() {
    printf '=== %s\n' "$1"
    "$ZEM" bground "log stdout; $1 macro=; macfloat 5; var: x n; set n ntrees;
        loop 0 'n' set x score[#1]; quote tree 'x'; stop; zzz;" </dev/null 2>&1 |
        grep -E '^(Best score|Saved|tree )'
}
run "proc one.dat; taxcode - 1; keep 0; rseed 96; mult=rep 1 hold 1 wagner; bbreak=;"
run "vodu=10; proc one.dat; taxcode - 1; keep 0; rseed 96; mult=rep 1 hold 1 wagner; bbreak=;"
run "proc two.dat; taxcode - 2; keep 0; rseed 59; mult=rep 1 hold 1 wagner; bbreak=;"
run "vodu=10; proc two.dat; taxcode - 2; keep 0; rseed 59; mult=rep 1 hold 1 wagner; ratchet=fusefreq 3;"
run "vodu=5; proc three.dat; taxcode - 4; force = (0 (2 (3 1)) 4); constrain=; keep 0; rseed 115;
    mult=rep 3 hold 3 wagner; bbreak=;"
