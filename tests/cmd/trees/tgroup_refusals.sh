# Every refusal of "tgroup", in one session (../_session.sh): each case reads the ten trees of
# _tgroup_trees.run (all in group 0) again and gives one command that is refused ("error").
# Definitions before the refused one stay applied; after the refused "fit" ("vodu;" follows it)
# the weighting in force is the one before it. The last two cases have no data, and run
# in a session of their own.
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
keep_blanks=1
while IFS= read -r case; do
    setup_case "=== $case" "proc _tgroup_trees.run;" "$case"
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
vodu;
tgroup <0 *11;
tgroup >0 *1;
tgroup <1 *1;
tgroup x;
tgroup also;
tgroup -nosuch;
tgroup -*;
tgroup+40;
CASES
run_setup_session "macro=; report-;"
new_session
for case in "tgroup;" "tgroup -0;"; do
    case_line "=== $case" "$case"
done
run_session "macro=; report-;"
