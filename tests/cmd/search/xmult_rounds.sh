# The rounds of fusing and retouching of a hit go on while the hit's best score stays above the
# target: with a target below the shortest tree of the mites data (139) only the time-out ends
# the search, as interrupted, without counting a hit. First with a level check every hit (the
# effort is raised in the rounds: more fusing rounds in the settings after it), then retouching
# with the ratchet and filtering the hit's trees (every tree kept has the best score). The
# counts that depend on the speed of the machine are left out.
"$ZEM" bground "log stdout; report-; proc _mult_mites.nex; rseed 1; timeout 0:00:01;
    xmult=noconsense chklevel 1 replications 3 hits 2 targetscore 138; timeout 0; xmult=;
    keep 0; rseed 1; timeout 0:00:01;
    xmult=nochklevel retouch 2 filter 3 ratchet 2 replications 2 fuse 1 hits 1 targetscore 138;
    timeout 0; length; zzz;" </dev/null 2>/dev/null |
    awk '/^Interrupting|^Search was|^Completed search|hit [0-9]+ times/ { print }
         /^Best score:/ { sub(/  [0-9]+ trees retained/, "  (trees retained)"); print }
         /fusing \([0-9]+ rounds\)/ { match($0, /[0-9]+ rounds/); n = substr($0, RSTART) + 0
                                     print (n > 3 ? "fusing rounds raised above 3" : "fusing rounds " n) }
         /^Tree lengths/ { lens = 1; next }
         lens && /^ +[0-9]/ { if (lens++ > 1) for (i = 2; i <= NF; ++i) seen[$i] = 1 }
         END { for (l in seen) print "kept tree length " l }'
echo "status ${PIPESTATUS[0]}"
