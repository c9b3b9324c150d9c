# The refusals of auto-weighted optimization, each case alone (a background run ends at the
# first error, status 255): the slfwt errors (options before the faulty one keep their
# effect), continuous characters, characters of more than 16 states (refused only while
# active), a user weighting function whose second step costs more than its first, and trees
# with polytomies (the root's included); a search under a tree constraint with floating taxa
# (the swappers keep group matrices and fixed groups, not floating taxa).
export LC_ALL=C
while IFS= read -r case; do
    echo "=== $case"
    "$ZEM" bground "log stdout; $case zzz;" </dev/null |
        grep -v "^Reading from\|^Matrices will\|^Matrix \|^'\|^Again reading\|trees read"
    echo "status ${PIPESTATUS[0]}"
done <<'CASES'
slfwt maxrepeat 3 autotune 3 ; slfwt ;
slfwt exops 3 bogus ; slfwt ;
proc _soft_cont.dat; vodu + 3; tread (A (B (C (D E)))); scores ;
proc _autowt_wide.dat; vodu + 3; scores ;
proc _autowt_wide.dat; vodu + 3; ccode ] 1; scores ;
vodu = ; proc _autowt_seven.dat; vodu [ 1 2 2 2 2 2 2 2 2 2 ; vodu + 3; scores ;
proc _autowt_seven.dat; vodu + 3; tread (A B (C (D (E (F G))))); scores 2 ;
proc _autowt_seven.dat; vodu + 3; tread (A ((B C D) (E (F G)))); scores 2 ;
proc _autowt_seven.dat; vodu + 3; force == (A (B C) (D E)); constrain =; mult ;
CASES
