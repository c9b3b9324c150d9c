# Every refusal of "scores", "length", "fit" and "tsize". Each case reads the five-taxon
# matrix and its four trees and runs the command given, which is refused: a background run
# shows the message and the place, and ends with status 255. The options are checked in a
# fixed order (both likelihoods, soft with a likelihood, soft with fits) before any tree is
# scored; likelihoods refuse a polytomy and (one length per character) a tree lacking a taxon;
# the last cases have no trees or no data at all.
export LC_ALL=C
while IFS= read -r case; do
    echo "=== $case"
    "$ZEM" bground "log stdout; proc _scores.dat; proc _scores_trees.run; $case zzz;" \
        </dev/null | sed '1,/^4 trees read/d'
    echo "status ${PIPESTATUS[0]}"
done <<'CASES'
scores &|;
scores | * &;
scores !&;
scores |!;
scores !*;
scores * !;
scores & 2;
scores | 3;
length & 2;
fit | 2;
scores 4;
tsize 7;
scores {nogroup};
tsize Alpha;
CASES
for case in "proc _scores.dat; scores;" "proc _scores.dat; length;" "proc _scores.dat; fit;" \
    "proc _scores.dat; tsize;" "scores;" "tsize;"; do
    echo "=== $case"
    "$ZEM" bground "log stdout; $case zzz;" </dev/null | sed '/^Reading from\|^Again reading/d'
    echo "status ${PIPESTATUS[0]}"
done
