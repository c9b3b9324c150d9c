# Swaps and sectors over step-matrix characters (and complexes under individual concavities)
# mixed with weighting sets, inactive taxa and sectors. Each case must end (half a minute is
# ages for these: a swap that took a move to a tree of the same score for a better one went round
# for ever), end without an internal error, and report the score "scores" gives its trees.
export LC_ALL=C
cat >asym_sets.dat <<'DATA'
nstates 32;
xread
10 15
t01 2100341200 t05 3000240201 t06 41[03]0340100 t08 2132340100 t09 01?1330100
t11 4100240100 t12 2100330211 t15 2110341020 t17 200003?11? t18 2000030111
t19 4030300120 t20 2?00330121 t21 212234?110 t23 200030[01]120 t25 2?00340001
;
costs 3 = 0>1 1 0>2 3 1>0 2 1>2 3 2>0 1 2>1 3;
ccode ( 3;
proc/;
DATA
cat >complexes.dat <<'DATA'
xread 11 14 t0 0--0--10110 t1 1000--20001 t2 0--10020100 t3 0--0--10111 t4 0--0--20100
t5 10110121011 t6 0--0--21100 t7 10010110100 t8 0--0--11011 t9 11111120111 t10 0--11010111
t11 0--10000010 t12 0--11110000 t13 10110010011 ;
proc/;
DATA
# Inactive taxa, a symmetric and an asymmetric step matrix and a non-additive character.
cat >inactive.dat <<'DATA'
nstates 32;
xread
3 13
t02 101 t04 110 t07 201 t08 111 t10 ?01
t11 211 t15 021 t16 013 t17 10? t21 101
t23 121 t27 101 t29 11?
;
costs 0 = 0/1 1 0/2 4 0/3 3 1/2 1 1/3 2 2/3 2;
ccode ( 0;
costs 2 = 0>1 4 0>2 2 0>3 1 1>0 4 1>2 2 1>3 2 2>0 1 2>1 3 2>3 3 3>0 1 3>1 1 3>2 1;
ccode ( 2;
proc/;
DATA
# Two symmetric step matrices, an additive character and an asymmetric step matrix.
cat >additive.dat <<'DATA'
nstates 32; xread 'r' 4 9 t00 02?2 t02 0041 t04 1002 t05 1342 t10 1341 t11 1041 t16 1031
t17 0002 t20 0012 ; costs 0 = 0/1 3; ccode ( 0; costs 1 = 0/1 4 0/2 1 0/3 3 1/2 1 1/3 1 2/3 1;
ccode ( 1; ccode + 2; costs 3 = 0>1 3 0>2 3 1>0 2 1>2 2 2>0 1 2>1 1; ccode ( 3; proc/;
DATA
# Four step matrices, two asymmetric with ancestral states.
cat >ancestral.dat <<'DATA'
nstates 32; xread 'r' 4 8 t00 110? t02 1040 t05 00[24]0 t06 1110 t07 1?40 t16 1?21 t20 0121
t21 1130 ; costs 0 = 0>1 1 1>0 2; ccode ( 0; ancstates 0; costs 1 = 0/1 1 0/2 1 1/2 1;
ccode ( 1; costs 2 = 0/1 2 0/2 1 0/3 1 0/4 2 1/2 1 1/3 4 1/4 1 2/3 1 2/4 1 3/4 3; ccode ( 2;
costs 3 = 0>1 1 1>0 4; ccode ( 3; ancstates 3; proc/;
DATA
# One asymmetric step matrix with two states observed: the root's state 1 reaches both for 2,
# less than the change of 3 between them.
cat >root_state.dat <<'DATA'
nstates 32;
xread
1 4
t00 0 t04 2 t05 2 t06 2
;
costs 0 = 0>1 2 0>2 4 1>0 1 1>2 1 2>0 3 2>1 3;
ccode ( 0;
proc/;
DATA
# One case: the commands, then the lines that report a best score, the scores of the trees kept
# and the exit status (124: stopped by the timeout; 255: an error ended the run).
run_case() {
    echo "=== $1"
    timeout 30 "$ZEM" bground "log stdout; $1 scores; zzz;" </dev/null |
        grep -E "[Bb]est score|^Internal error|^ +[0-9]+ +[0-9.]+" | sed 's/ *$//'
    echo "status ${PIPESTATUS[0]}"
}
# Extended implied weighting, two sets, one with an asymmetric step matrix: a whole-tree TBR.
for seed in 1 2 4; do
    run_case "vodu=; proc asym_sets.dat; xvodu =; xvodu [ 0 2 3 4 8; xvodu [ 1 5 6 9; keep 0;
        rseed $seed; mult=rep 1 hold 1 wagner; bbreak=tbr;"
done
# Complexes under implied weighting with individual concavities.
run_case "xlinks=3; vodu=3; proc complexes.dat; xlinks 1:1 <+2 2 0 >; xlinks 3:0 < 4 - > < 5 - >;
    xvodu (; rseed 47; mult=rep 1 hold 1;"
# Random sectors: a sector whose characters all have symmetric costs must leave the whole
# data's asymmetric ones as such for the swaps of the whole tree that follow.
run_case "proc inactive.dat; vodu=3; taxcode - 1 2 11; keep 0; rseed 6; mult=rep 1 hold 1 wagner;
    sectsch=rss minsize 5 maxsize 12 starts 2 equals;"
run_case "proc additive.dat; keep 0; rseed 109; mult=rep 1 hold 1 wagner;
    sectsch=rss minsize 5 maxsize 12 starts 2 godrift 8 drift 3 equals;"
run_case "proc ancestral.dat; keep 0; rseed 2; mult=rep 1 hold 1 wagner;
    sectsch=rss minsize 5 maxsize 12 starts 2 godrift 8 drift 3 equals;"
# Wagner trees and the score of a character whose root may take a state no taxon has.
run_case "proc root_state.dat; keep 0; rseed 123; mult=rep 3 hold 3 wagner;"
