# Every refusal of "tgroup": each case reads the ten trees of _tgroup_trees.run (all in group
# 0) and gives one command that is refused; a background run shows the message and the place,
# and ends with status 255. Definitions before the refused one stay applied. The last two
# cases have no data.
export LC_ALL=C
while IFS= read -r case; do
    echo "=== $case"
    "$ZEM" bground "log stdout; proc _tgroup_trees.run; $case zzz;" </dev/null |
        sed '1,/^10 trees read/d'
    echo "status ${PIPESTATUS[0]}"
done <<'CASES'
tgroup =32 0;
tgroup =31 0 =/ 1;
tgroup =1 (a+b) 0;
tgroup =1 (ab;
tgroup =1 0.9/0;
tgroup =1 10;
tgroup =1 [nosuch];
tgroup =1 {0 |};
tgroup =1 length<3;
tgroup =1 nod 3;
tgroup =1 siz>;
tgroup =1 siz(1 2);
tgroup =1 siz(1,2;
tgroup =1 mono;
tgroup =1 fit>=0.5;
tgroup <0 *11;
tgroup >0 *1;
tgroup <1 *1;
tgroup x;
tgroup also;
tgroup -nosuch;
tgroup -*;
tgroup+40;
CASES
for case in "tgroup;" "tgroup -0;"; do
    echo "=== $case"
    "$ZEM" bground "log stdout; $case zzz;" </dev/null
    echo "status $?"
done
