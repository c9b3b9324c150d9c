# Every refusal of "ttags" and "tshrink", in one session (../_session.sh): each case reads the
# six-taxon matrix and its two trees again and runs the commands given, the last of which is
# refused ("error"). The last cases, which need macros off or read the data again themselves,
# run alone (the message and the place, status 255); the last of all is no refusal: "tshrink +" given twice
# after "!" makes the records again at the next reading of data.
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
while IFS= read -r case; do
    setup_case "=== ${case:0:70}" "proc _tags.dat;" "$case"
done <<'CASES'
ttags;
ttags |;
ttags /;
ttags +3 x;
ttags < 3;
ttags > title;
ttags *5;
ttags *0; ttags +11 x;
ttags *0; ttags +Q x;
ttags *0; ttags > ttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttt; ttags > tttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttt;
ttags *0; ttags +3 mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm; ttags +3 mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm;
ttags *0; ttags +3 mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm; ttags (; naked -; tplot 0;
ttags =<;
ttags *0; macro =; ttags =[;
macro =; ttags *0 [;
macro =; ttags *1 <<;
ttags &;
ttags & tags.svg colors thick 4;
tread (A B X D E); ttags (; tplot 0; tplot 2;
tshrink =6 g A B;
tshrink =0 nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn A B;
tshrink =0 g A B; tshrink [ h;
tshrink ] 7;
CASES
run_setup_session "macro=;" | cut -c1-100
while IFS= read -r case; do
    echo "=== ${case:0:70}"
    "$ZEM" bground "log stdout; proc _tags.dat; $case zzz;" </dev/null | sed '1,/^[0-9]* trees read/d' | cut -c1-100
    echo "status ${PIPESTATUS[0]}"
done <<'CASES'
ttags *0; ttags =>;
ttags *0 <;
tshrink !; proc _tags.dat; tshrink;
tshrink !; tshrink +; tshrink +; proc _tags.dat; tshrink *;
CASES
echo "=== no data"
"$ZEM" bground "log stdout; tshrink; zzz;" </dev/null
echo "status ${PIPESTATUS[0]}"
