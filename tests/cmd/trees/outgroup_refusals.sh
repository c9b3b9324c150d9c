# Every refusal of "outgroup" and "reroot": each case reads the five trees of _vault_trees.run
# (and, where it begins with "tags", a tagged tree) and runs the commands given, of which the
# last is refused, in one session (../_session.sh) where the trees are read again (unseen) and
# the error ends the case ("error"). The last cases have no data or no trees: each in a
# background run of its own, which shows the place and ends with status 255.
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
keep_blanks=1
while IFS= read -r case; do
    setup_case "=== $case" "proc _vault_trees.run;" "$case"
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
run_setup_session "macro=; report-;"
for case in "outgroup 1;" "proc _six.dat; reroot;"; do
    echo "=== $case"
    "$ZEM" bground "log stdout; $case zzz;" </dev/null
    echo "status $?"
done
