# Extended implied weighting on step matrices and additive characters with polymorphic cells:
# the best score a search reports is what "scores" gives its tree. The minimum steps of a
# step matrix never lie above the bush (the maximum): a minimum over the states of polymorphic
# cells that one state of theirs already meets is 0 steps, not the least change, and a set
# took the steps below such a minimum off its other members. The binary fields of a state tree
# or an additive character that never change (a polymorphic cell the only one holding the
# value) have no minimum step: the set summed -1 for each and Wagner trees a step longer than
# the best reported 0.
export LC_ALL=C
cat >_above_bush.dat <<'DATA'
nstates 32; xread 2 4 t00 1[03] t08 [01]3 t09 1[03] t10 23 ;
costs 0 = 0>1 1 0>2 3 0>3 2 1>0 4 1>2 4 1>3 3 2>0 1 2>1 3 2>3 2 3>0 1 3>1 4 3>2 3; ccode ( 0;
costs 1 = 0>1 4 0>2 2 0>3 1 1>0 1 1>2 1 1>3 3 2>0 4 2>1 3 2>3 4 3>0 4 3>1 3 3>2 2; ccode ( 1;
proc/;
DATA
cat >_least_change.dat <<'DATA'
nstates 32; xread 3 4 t00 002 t03 [01]00 t04 01[24] t11 010 ;
costs 0 = 0>1 3 0>2 4 0>3 1 1>0 4 1>2 1 1>3 4 2>0 4 2>1 1 2>3 3 3>0 4 3>1 2 3>2 3; ccode ( 0;
costs 1 = 0>1 3 1>0 4; ccode ( 1;
costs 2 = 0>1 3 0>2 1 0>3 1 0>4 4 1>0 2 1>2 4 1>3 1 1>4 4 2>0 1 2>1 2 2>3 3 2>4 4 3>0 1
  3>1 4 3>2 1 3>4 4 4>0 1 4>1 1 4>2 1 4>3 2; ccode ( 2;
proc/;
DATA
cat >_state_tree.dat <<'DATA'
nstates 32; xread 1 4 t00 0 t06 [02] t08 1 t09 1 ;
costs 0 = 0/1 1 0/2 1 1/2 2; ccode ( 0;
proc/;
DATA
cat >_additive.dat <<'DATA'
xread 1 4 t00 3 t09 4 t11 [03] t12 4 ; ccode + 0; proc/;
DATA
while read -r data sets; do
    echo "=== $data: $sets"
    for seed in 3 26 180; do
        "$ZEM" bground "log stdout; vodu=; proc $data; xvodu =; $sets keep 0; rseed $seed;
            mult=rep 1 hold 1 wagner; scores; bbreak=; scores; zzz;" </dev/null |
            awk '/^Best score/ { r = $NF == "retained." ? $3 : $4; sub(/\.$/, "", r) }
                 /^      0  +[0-9]/ { printf "%s reported %s, tree %s\n", n++ ? "tbr   " : "wagner", r, $2 }'
    done
    "$ZEM" bground "log stdout; vodu=; proc $data; minmax; zzz;" </dev/null |
        awk '/^(Minimum|Maximum)/ { h = $1 } /^      0  +[0-9]/ { $1 = ""; print h ":" $0 }'
done <<'CASES'
_above_bush.dat xvodu [ 0 1; vodu 3;
_least_change.dat xvodu [ 1; xvodu [ 0 2; vodu 5;
_state_tree.dat xvodu [ 0; vodu 1;
_additive.dat xvodu (; xvodu [ 0; vodu 10;
CASES
