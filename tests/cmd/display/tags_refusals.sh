# Every refusal of "ttags" and "tshrink": each case reads the six-taxon matrix and its two
# trees and runs the commands given, the last of which is refused; the run shows the message
# and the place, and ends with status 255. The last case is no refusal: "tshrink +" given
# twice after "!" makes the records again at the next reading of data.
export LC_ALL=C
run_cases() {
    while IFS= read -r case; do
        echo "=== ${case:0:70}"
        "$ZEM" bground "log stdout; $1 $case zzz;" </dev/null | sed '1,/^[0-9]* trees read/d' | cut -c1-100
        echo "status ${PIPESTATUS[0]}"
    done
}
run_cases "proc _tags.dat;" <<'CASES'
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
ttags *0; ttags =>;
ttags *0; macro =; ttags =[;
ttags *0 <;
macro =; ttags *0 [;
macro =; ttags *1 <<;
ttags &;
ttags & tags.svg colors thick 4;
tread (A B X D E); ttags (; tplot 0; tplot 2;
tshrink =6 g A B;
tshrink =0 nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn A B;
tshrink =0 g A B; tshrink [ h;
tshrink ] 7;
tshrink !; proc _tags.dat; tshrink;
tshrink !; tshrink +; tshrink +; proc _tags.dat; tshrink *;
CASES
echo "=== no data"
"$ZEM" bground "log stdout; tshrink; zzz;" </dev/null
echo "status ${PIPESTATUS[0]}"
