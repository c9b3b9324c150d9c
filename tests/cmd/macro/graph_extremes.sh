# Extreme values in graphs of user arrays. An X-Y-Z graph with a point far outside the user
# limits, and one whose Z values are partly no number: every point within the limits is drawn
# once (the depth order holds each point, whatever its value). A page too large to count in
# ints is refused, and so is a shift of the current cell by the largest number.
export LC_ALL=C
. "$CMD_TESTS/display/_svg_files.sh"
circles() { echo "$1: $(grep -c '<circle' "$1") points, $(grep '<circle' "$1" | sort -u | wc -l) distinct"; }
run extremes <<'CMDS' | grep -v -e '^Macro' -e '^Reading from'
macro = ; var : xs [ 40 ] ys [ 40 ] zs [ 40 ] nz [ 40 ] zr [ 40 ] ;
loop 0 39 set xs[#1] #1 ; set ys[#1] (#1 * 2) ; set zs[#1] (#1 / 4) ; set zr[#1] 0 ; stop ;
set xs[30] 1000000000000 ;
set * nz zr / zr ; loop 0 9 set nz[#1] #1 ; stop ;
var ! far.svg ;
var | 0 [ 0 20 ] 0 [ 0 100 ] 0 [ 0 10 ] xs ys zs ;
var ! nan.svg ;
var | 0 0 0 xs ys nz ;
var ! ;
CMDS
circles far.svg
circles nan.svg
# An X-Y graph of an array holding an infinite value and one holding no number: the point of
# each value that is not finite is left out, with one warning, and the rest are drawn in both
# plots (every point once had no place, the character plot was empty).
run xy_not_finite <<'CMDS' | grep -v -e '^Macro' -e '^Reading from'
macro = ; var : xs [ 6 ] ys [ 6 ] zr [ 6 ] on [ 6 ] ;
loop 0 5 set xs[#1] #1 ; set zr[#1] 0 ; set on[#1] 1 ; stop ;
set * ys on / zr ; loop 0 5 if (#1 != 2) set ys[#1] (#1 * 2) ; end ; stop ;
var ! inf.svg ;
var + 20 10 xs ys ;
set * ys zr / zr ; loop 0 5 if (#1 != 4) set ys[#1] (#1 * 2) ; end ; stop ;
var ! nan.svg ;
var + 20 6 xs ys ;
var ! ;
CMDS
circles inf.svg
circles nan.svg
grep -c nan inf.svg nan.svg
for c in 'var \ 2000000000 10 x 3 ;' 'var \ 10 10 x 3 ; var ! r.svg ; var != 1 ; var !+ 2147483647 ;'; do
    echo "=== $c"
    printf '%s\n' "macro = ; $c" >case.run
    "$ZEM" bground "log stdout; proc case.run; zzz;" </dev/null |
        grep -v -e '^Macro' -e '^Saving plots' -e '^Reading from' -e '^Error reading' -e '^ *^ *$' -e '^ *$'
    echo "status ${PIPESTATUS[0]}"
done
