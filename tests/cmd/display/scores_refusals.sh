# Every refusal of "scores", "length", "fit" and "tsize", in one session (../_session.sh). Each
# case reads the five-taxon matrix and its four trees again and runs the command given, which
# is refused ("error"). The options are checked in a fixed order (both likelihoods, soft with
# a likelihood, soft with fits) before any tree is scored; likelihoods refuse a polytomy and
# (one length per character) a tree lacking a taxon; soft polytomies refuse an active landmark
# character (named by its number), not an inactive one; the last cases have no trees or no data
# at all: "nstates 16" (the default cells, unseen) drops the data and trees read before.
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
keep_blanks=1
while IFS= read -r case; do
    setup_case "=== $case" "proc _scores.dat; proc _scores_trees.run;" "$case"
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
for case in "proc _cond_mixed.dat; ccode ] 0; scores !; ccode [ 0; scores !;" \
    "proc _scores.dat; scores;" "proc _scores.dat; length;" "proc _scores.dat; fit;" \
    "proc _scores.dat; tsize;" "scores;" "tsize;"; do
    setup_case "=== $case" "nstates 16;" "$case"
done
run_setup_session "macro=; report-;"
