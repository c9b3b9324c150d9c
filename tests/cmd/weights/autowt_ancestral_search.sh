# Searches under auto-weighting with ancestral states (characters 0, 4, 9 and 12; 4 has a
# missing outgroup): the score that every search reports must be the one that "scores"
# then gives its trees. Evaluating a clipped clade once bound the clade's root to the
# ancestral state and left the tree's root free, so swaps reported scores below what their
# trees score.
export LC_ALL=C
"$ZEM" bground 'log stdout; proc _autowt_ancestral.dat; vodu + 3; rseed 3; hold 50;
mult = rep 3 hold 10; scores; bbreak = spr; scores; ratchet = iter 1; scores;
slfwt useminset nopolymorphisms; mult = rep 2 hold 10; scores; zzz;' </dev/null |
    awk '/^Best score/ { for (i = 1; i <= NF; ++i) if ($i ~ /^[0-9]+\.[0-9]+\.?$/) { v = $i; sub(/\.$/, "", v); reported = v } }
         /^ +0  +[0-9]/ { if (reported == "") next; ok = 1
                          for (i = 2; i <= NF; ++i) if ($i != reported) ok = 0
                          print (ok ? "as reported" : "reported " reported ", scores " $0); reported = "" }'
