# A drift inside a sector (sectors of 5 and 6 nodes, drifted from 3 on) leaves xmult's
# autoconstraint alone: the constraint-based sectors of the later replications still find the
# consensus of the earlier trees as their constraint, and every tree kept has the best score.
"$ZEM" bground "log stdout; report-; proc _mult_mites.nex; rseed 1;
    sectsch: godrift 3 minsize 5 maxsize 6 minfork 5;
    xmult=css rss autoconst 1 xmix replications 4 hits 1 nodrift noratchet; length; zzz;" \
    </dev/null 2>/dev/null |
    awk '/tree constraints|^Best score:|^Completed search/ { print }
         /^Tree lengths/ { lens = 1; next }
         lens && /^ +[0-9]/ { if (lens++ > 1) for (i = 2; i <= NF; ++i) seen[$i] = 1 }
         END { for (l in seen) print "kept tree length " l }'
echo "status ${PIPESTATUS[0]}"
