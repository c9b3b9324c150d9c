# Searches under auto-weighting with a tolerance ("slfwt tolerance"): with 1 the node sets also
# hold the states of reconstructions up to a step worse than the best, and with 0 a character
# whose first reconstruction is already the best records none, leaving every state at its
# nodes. A candidate move whose clade met a state of its branch kept the character's score,
# and so, with either tolerance, searches reported and stored scores below those of their
# trees, and dropped stored trees better than a move they found. The best score that every
# search reports must be the lowest that "scores" gives its trees, and no tree may score
# below it (trees within the tolerance of the best are kept as equally good).
export LC_ALL=C
for tol in 0 1; do
    echo "tolerance $tol"
    "$ZEM" bground "log stdout; proc _autowt_ancestral.dat; vodu + 3; slfwt tolerance $tol;
    rseed 1; hold 50; mult = rep 2 hold 10; scores; bbreak; scores;
    ratchet = iter 1; scores; zzz;" </dev/null |
        awk '/^Best score \(|^Saved [0-9]+ trees of score/ {
                 for (i = 1; i <= NF; ++i) if ($i ~ /^[0-9]+\.[0-9]+\.$/) { reported = $i; sub(/\.$/, "", reported) } }
             /^ +0 +[0-9]+\.[0-9]/ { if (reported == "") next; low = $2
                              for (i = 3; i <= NF; ++i) if ($i + 0 < low + 0) low = $i
                              print (low == reported ? "as reported" : "reported " reported ", scores " $0)
                              reported = "" }'
done
