# Every refusal of "outgroup" and "reroot": each case reads the five trees of _vault_trees.run
# (and, where it begins with "tags", a tagged tree) and runs the commands given, of which the
# last is refused; a background run shows the message and the place, and ends with status
# 255. The last cases have no data or no trees.
export LC_ALL=C
while IFS= read -r case; do
    echo "=== $case"
    "$ZEM" bground "log stdout; proc _vault_trees.run; $case zzz;" </dev/null |
        sed '1,/^5 trees read/d'
    echo "status ${PIPESTATUS[0]}"
done <<'CASES'
outgroup 6;
outgroup Zeta;
outgroup {pair};
outgroup [;
outgroup [!;
reroot =;
reroot =Zeta;
reroot *;
reroot =0 *;
tread 'tagged' (Alpha (Alnus Beta)=ab (Delta Epsilon)=de); reroot =9 *;
tread 'tagged' (Alpha (Alnus Beta)=ab (Delta Epsilon)=de); reroot =Gamma *;
tread 'tagged' (Alpha (Alnus Beta)=ab (Delta Epsilon)=de); reroot [ *;
CASES
for case in "outgroup 1;" "proc _six.dat; reroot;"; do
    echo "=== $case"
    "$ZEM" bground "log stdout; $case zzz;" </dev/null
    echo "status $?"
done
