# Every refusal of "condense", "pruntax", "tchoose", "unique", "best" and "sort", in one
# session (../_session.sh): each case reads _condense.dat and two trees (one tagged) again and
# runs the commands given, of which the last is refused ("error"). The last cases have no
# trees or no tag tree.
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
trees="proc _condense.dat; tread 'two' (Ant (Bee (Cat (Dog (Eel Fox)=ef )=60 )=75/80 )=abc ) *
(Ant (Bee (Cat (Eel (Dog Fox)))));"
while IFS= read -r case; do
    setup_case "=== $case" "$trees" "$case"
done <<'CASES'
condense [;
condense /;
condense /2;
condense /0;
condense /0 11;
collapse 4; condense 0/Fox;
collapse 5; condense;
collapse 6; unique *;
pruntax 1/Ant Bee Cat Dog Eel;
pruntax */Ant Bee Cat Dog Fox;
pruntax */Zeta;
unique [;
unique ];
best [;
best x;
sort =;
sort =x;
sort = scores;
sort x;
CASES
for case in "condense;" "pruntax;" "tchoose;" "best;" "sort;" "tread (Ant (Bee Cat)); pruntax */!;"; do
    setup_case "=== $case" "proc _condense.dat;" "$case"
done
run_setup_session "macro=;"
# After an error, the search for the next case's label would take "/*" for the start of a
# comment: these cases run alone (the message and the place, status 255).
for case in "condense /*;" "condense /*>;" "condense /*<x;"; do
    echo "=== $case"
    "$ZEM" bground "log stdout; $trees $case zzz;" </dev/null | sed '1,/^2 trees read/d'
    echo "status ${PIPESTATUS[0]}"
done
case="tread (Ant (Bee Cat)); condense /*=abc;"
echo "=== $case"
"$ZEM" bground "log stdout; proc _condense.dat; $case zzz;" </dev/null | sed '1,/^Matrix/d'
echo "status ${PIPESTATUS[0]}"
