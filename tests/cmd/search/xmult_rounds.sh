# The rounds of fusing and retouching of a hit go on while the hit's best score stays above the
# target: with a target below the shortest tree of the mites data (139) only the time-out ends
# the search, as interrupted, without counting a hit. First with a level check every hit (the
# effort is raised in the rounds: more fusing rounds in the settings after it), then retouching
# with the ratchet and filtering the hit's trees (every tree kept has the best score reported).
# What depends on the speed of the machine (the scores reached, how often the effort was
# raised) is left out: the checks hold however far the second of each search gets.
"$ZEM" bground "log stdout; report-; proc _mult_mites.nex; rseed 1; timeout 0:00:01;
    xmult=noconsense chklevel 1 replications 3 hits 2 targetscore 138; timeout 0; xmult=;
    keep 0; rseed 1; timeout 0:00:01;
    xmult=nochklevel retouch 2 filter 3 ratchet 2 replications 2 fuse 1 hits 1 targetscore 138;
    timeout 0; length; zzz;" </dev/null 2>/dev/null |
    awk '/^Interrupting|^Search was|^Completed search|hit [0-9]+ times/ { print }
         /^Best score:/ { best = $3 + 0; print "Best score reported" }
         /fusing \([0-9]+ rounds\)/ { match($0, /[0-9]+ rounds/); n = substr($0, RSTART) + 0
                                     print (n >= 3 ? "fusing rounds not lowered" : "fusing rounds " n) }
         /^Tree lengths/ { lens = 1; next }
         lens && /^ +[0-9]/ { if (lens++ > 1) for (i = 2; i <= NF; ++i) if ($i + 0 != best) bad = $i }
         END { print (lens < 2 ? "no tree kept" : bad != "" ? "kept tree length " bad " above the best " best \
                                                  : "every kept tree has the best score") }'
echo "status ${PIPESTATUS[0]}"
