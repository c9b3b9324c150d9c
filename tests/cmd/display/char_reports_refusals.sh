# Every refusal of "cscores", "chomo" and "xcomp". Each case reads the five-taxon matrix and
# its four trees and runs the commands given, the last of which is refused: a background run
# shows the message and the place, and ends with status 255. The last cases have no trees.
export LC_ALL=C
while IFS= read -r case; do
    echo "=== $case"
    "$ZEM" bground "log stdout; proc _scores.dat; proc _scores_trees.run; $case zzz;" \
        </dev/null | sed '1,/^4 trees read/d'
    echo "status ${PIPESTATUS[0]}"
done <<'CASES'
cscores 4;
cscores 0 / 5;
xcomp 1;
xcomp * 1;
xcomp =;
xcomp = 4;
xcomp = 0; xcomp 0 > 32 1;
xcomp = 0; xcomp > 1;
xcomp = 0; xcomp < 2 -3;
xcomp = 0; keep 0; xcomp;
CASES
for case in "proc _scores.dat; cscores;" "proc _scores.dat; chomo;" "proc _scores.dat; xcomp = 0;"; do
    echo "=== $case"
    "$ZEM" bground "log stdout; $case zzz;" </dev/null | sed '/^Reading from\|^Again reading/d'
    echo "status ${PIPESTATUS[0]}"
done
