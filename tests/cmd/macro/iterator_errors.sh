# The refusals of the iterators, in one session (../_session.sh) where each case ends at its
# error ("error"), on the data, tree, variables and level limit it sets up again: the level
# limit (an iterator that would start at it, the limit set while iterating or below 1), the
# capture of bodies (end of input, nested swapping), words of one kind of body in another,
# the steering commands outside their iterators, and the checks of each command's arguments.
# A body left open takes the rest of the input, so that case runs alone, as do the errors in
# the bodies of the three kinds of iterator, which show the place in the body (status 255).
list=(
  'combine 2 1 a travtree =3; endcomb'
  'iterrecs =0;'
  'sprit 0 tbrit 0 stop stop'
  'bandb sprit 0 stop stop'
  'resetswap;'
  'endswap;'
  'travtree sideways 0 5 x endtrav'
  'travtree up leaves 0 5 x endtrav'
  'travtree path 0 3 9 x endtrav'
  'travtree up 0 5 - ; endtrav'
  'hold 2; copytree 0; copytree 0 1;'
  'copytree !;'
  'copytree [;'
  'copytree *;'
  'combine 3 * / a endcomb'
  'combine 3 ^(2,1,1) m endcomb'
  'combine 2 ^(2 1) m endcomb'
  'iterrecs 0 0 / a endrecs'
  'set a[6] 3; iterrecs 0 1 & a endrecs'
  'iterrecs 0 0 *0 a endrecs'
  'iternucrecs 0 0 a endrecs'
  'sprit;'
  'sprit 3;'
  'set x thismove[3];'
  'set x recsteps[0];'
  'hold 1; bandb stop'
)
. "$CMD_TESTS/_session.sh"
for c in "${list[@]}"; do
    setup_case "=== $c" "proc _iter_five.dat; tread (t0 (t1 (t2 (t3 t4)))); var: x y a[9] m[2,2]; set a[2] 3;
travtree =5;" "$c
quote not reached;"
done
run_setup_session "macro=;"
alone=(
  'travtree =2; travtree up 0 5 x travtree up 0 5 y travtree up 0 5 x endtrav endtrav endtrav'
  'combine 2 1 a skipdes; endcomb'
  'iterrecs 0 0 a killcomb; endrecs'
  'travtree up 0 5 x quote never closed;'
)
for c in "${alone[@]}"; do
    echo "=== $c"
    cat >case.run <<END
proc _iter_five.dat;
tread (t0 (t1 (t2 (t3 t4))));
macro=;
var: x y a[9] m[2,2];
set a[2] 3;
$c
quote not reached;
END
    "$ZEM" bground "log stdout; proc case.run; zzz;" </dev/null >case.out
    status=$?
    sed -n '/^Macros:/,$p' case.out | tail -n +2
    echo "status $status"
done
