# Sourced by the "pcoord 1" tests: pcoord_check FILE reads the output of a job whose tasks ran
# "xmult ... pcoord 1" with "return text" and whose trees the master then scored, and says
# whether every task ended with the job's best score, hit it as often as asked (HITS), and
# returned only trees of that length. The messages of target updates depend on timing and are
# only counted as consistent (each lowers the target).
pcoord_check() {
    awk -v hits="$HITS" '
    /TEXT-BUFFER FROM TASK/ { task = $NF; sub(":", "", task); ++tasks }
    /N\.B\. updating target score/ {
        old = $5; new = $7; gsub(/[()]/, "", old)
        if (new + 0 >= old + 0) bad_update = 1
    }
    /Best score hit|Target score .* hit/ { for (i = 1; i <= NF; ++i) if ($i == "hit") n = $(i + 1); got_hits[task] = n }
    /^   Best score:/ { s = $3; sub(/\.$/, "", s); best[task] = s }
    /^Tree lengths/ { lengths = 1; next }
    lengths && $1 ~ /^[0-9]+$/ { if (head++) for (i = 2; i <= NF; ++i) len[++ntrees] = $i }
    END {
        job = ""
        for (t in best) if (job == "" || best[t] + 0 < job + 0) job = best[t]
        same = 1; for (t in best) if (best[t] != job) same = 0
        all_hits = 1; for (t in got_hits) if (got_hits[t] != hits) all_hits = 0
        trees_ok = ntrees > 0; for (i = 1; i <= ntrees; ++i) if (len[i] != job) trees_ok = 0
        printf "%d tasks reported\n", tasks
        print same ? "every task ended with the job'"'"'s best score" : "tasks ended with different scores"
        print all_hits ? "every task hit that score " hits " times" : "hit counts differ from " hits
        print trees_ok ? "every returned tree is of that length" : "returned trees of other lengths"
        print bad_update ? "a target update did not lower the target" : "target updates only lowered the target"
    }' "$1"
}
