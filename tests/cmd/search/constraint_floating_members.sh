# Group and tree constraints with floating taxa are satisfiable whenever some tree keeps them all,
# and then every builder finds one: a partial tree that keeps each constraint can still leave no
# completion (a taxon floating in the tree constraint put inside a group whose other members a
# positive group needs beside it), so each insertion is held completable; and two positive
# groups, one inside the other, settle a floating member only as every tree keeping both does (a
# member of the inner group floating in the outer goes into it; one floating in the inner group
# stays free), and two with the same known members settle none (the tree here keeps 3 out of
# the clade of 1 2 4, which the first group lets 3 leave). The last case cannot be satisfied (the tree puts 3 beside 1 2, the two groups put
# 3 with 4 and 4 with 1 apart from 2): it is the only refusal. Per case: the best score of the
# builds, or the message.
export LC_ALL=C
cat >eight.dat <<'DATA'
xread
'eight taxa'
6 8
t0 000000
t1 110100
t2 101010
t3 011001
t4 111110
t5 001111
t6 100011
t7 010111
;
proc/;
DATA
while IFS='|' read -r force search; do
    out=$("$ZEM" bground "log stdout; proc eight.dat; force $force; constrain=; rseed 1;
        $search zzz;" </dev/null 2>&1)
    printf '%-44s %-26s ' "$force" "$search"
    echo "$out" | grep -E '^Best score|contradictory|identical|incompatible|Sorry' | tail -1
done <<'CASES'
+[1 2 3 4] +[3 4 (2)] = (0 (((1 (3 4)) 2) 5 6 7))|mult=rep 10 hold 1 wagner;
+[1 2 3 4] +[3 4 (2)] = (0 (((1 (3 4)) 2) 5 6 7))|mult=rep 10 wagner sas 2;
+[3 4 (2)] == (0 ((2 1) 3))|mult=rep 20 hold 1 wagner;
+[3 4 (2)] == (0 ((2 1) 3))|mult=rep 20 wagner sas 2;
+[3 4 (2)] == (0 ((2 1) 3))|mult=rep 20 wagner ias 2;
+[3 4 (2)] == (0 ((2 1) 3))|xmult=rep 5;
+[5 7] == (0 ((4 7) 6))|mult=rep 40 hold 1 wagner;
+[5 7] == (0 ((4 7) 6))|xmult=rep 5;
+[1 2 (3)] +[1 2 3 (4)] == (0 (3 (4 (1 2))))|mult=rep 10 hold 1 wagner;
+[3 4 (2)] +[1 4 (3)] == (0 (1 2) 3)|mult=rep 5 hold 1 wagner;
CASES
