# "ienum" on continuous characters that no tree changes (all alike, or one taxon apart: the
# packing keeps their steps apart), alone and beside a non-additive character and an
# informative continuous one: the exact search finds the best score "mult" finds, with trees
# that "scores" gives the score it reports. The bound
# kept the evaluators' slack of continuous characters although none was packed, and every
# tree of the best score was refused.
cat >_cont.dat <<'DATA'
nstates 32;
xread 'uninformative continuous characters'
4 6
&[cont]
t0 1.000 2.000 0.500
t1 1.000 2.000 1.250
t2 1.000 3.000 0.750
t3 1.000 2.000 2.000
t4 1.000 2.000 1.750
t5 1.000 2.000 0.250
&[num]
t0 0
t1 1
t2 1
t3 0
t4 1
t5 0
;
proc/;
DATA
for cs in '0' '1' '0 1' '0 1 3' '0 1 2' '0 1 2 3'; do
    echo "characters $cs:"
    "$ZEM" bground "log stdout; proc _cont.dat; ccode ] .; ccode [ $cs; keep 0; rseed 1;
        mult = rep 3 hold 10; keep 0; ienum; scores; zzz;" </dev/null |
        grep -E '^(Best score|Implicit enumeration)|^ +0  +[0-9]+[.]'
done
# Once the tree buffer is full only better trees are sought: better by a whole step was the
# rule, and with continuous characters (thousandths of a step) the search passed over trees
# better by less (11.319 for 11.163 here, "(overflow)"), so the best tree was never reached.
cat >_full.dat <<'DATA'
nstates 32;
xread 'a full buffer'
4 8
&[cont]
t00 5.974
t01 5.974
t02 7.137
t03 5.974
t04 5.974
t05 5.974
t06 5.974
t08 7.130
&[num]
t00 011
t01 210
t02 002
t03 101
t04 012
t05 001
t06 103
t08 011
;
ccode + 1.3;
proc/;
DATA
for h in 1 5 40; do
    echo "hold $h:"
    "$ZEM" bground "log stdout; proc _full.dat; hold $h; ienum; scores; zzz;" </dev/null |
        grep -E '^Implicit enumeration|^ +0  +[0-9]+[.]'
done
rm -f _cont.dat _full.dat
