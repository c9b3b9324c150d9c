# Sourced by the "pcoord 1" tests: pcoord_check FILE reads the output of a job whose tasks ran
# "xmult ... pcoord 1" with "return text" and whose trees the master then scored, and says
# whether every task ended with the job's best score and hit it as often as asked (HITS), or
# else was stopped chasing it (task 0 stops the chasers once the tasks holding the score have
# ended and the chase has taken as long again as the search, 3 seconds at least: on a loaded
# machine the floor comes first), having been told that score and keeping no trees; and whether
# the trees returned are all of that length. A chaser may reach the job's best score just as
# task 0's stop order is on its way (task 0 had not yet read the chaser's news): it then ends
# at that score with fewer hits, keeping its trees; so a task that hit the score as often as
# asked is required, and the others at that score must have hit it at least once. The messages
# of target updates depend on timing and are only counted as consistent (each lowers the
# target).
pcoord_check() {
    awk -v hits="$HITS" '
    /TEXT-BUFFER FROM TASK/ { task = $NF; sub(":", "", task); ++tasks }
    /N\.B\. updating target score/ {
        old = $5; new = $7; gsub(/[()]/, "", old)
        if (new + 0 >= old + 0) bad_update = 1
        told[task] = new
    }
    /Best score hit|Target score .* hit/ { for (i = 1; i <= NF; ++i) if ($i == "hit") n = $(i + 1); got_hits[task] = n }
    /^   Best score:/ { s = $3; sub(/\.$/, "", s); best[task] = s; kept[task] = $4 }
    /^Tree lengths/ { lengths = 1; next }
    lengths && $1 ~ /^[0-9]+$/ { if (head++) for (i = 2; i <= NF; ++i) len[++ntrees] = $i }
    END {
        job = ""
        for (t in best) if (job == "" || best[t] + 0 < job + 0) job = best[t]
        ended_ok = 1; all_hits = 1; full = 0
        for (t in best)
            if (best[t] == job) {
                if (got_hits[t] == hits) full = 1
                else if (got_hits[t] < 1 || got_hits[t] > hits) all_hits = 0
            } else if (kept[t] != 0 || told[t] != job) ended_ok = 0
        if (!full) all_hits = 0
        trees_ok = ntrees > 0; for (i = 1; i <= ntrees; ++i) if (len[i] != job) trees_ok = 0
        printf "%d tasks reported\n", tasks
        print ended_ok ? "every task ended with the job'"'"'s best score or was stopped chasing it (told of it, no trees kept)" : "a task ended with a worse score, not told of the best or keeping trees"
        print all_hits ? "a task hit it " hits " times, every other task that ended with it at most as often" : "hit counts differ from " hits
        print trees_ok ? "every returned tree is of that length" : "returned trees of other lengths"
        print bad_update ? "a target update did not lower the target" : "target updates only lowered the target"
    }' "$1"
}
# pcoord4_check FILE: the same for "pcoord 4" (consensus stabilization over the job): task 0
# counts the hits of every task, reports that, saves the stabilized consensus (whose length is
# not the best) and orders the other tasks to stop, which may reach them inside a search (it
# is then interrupted). Task 0's other trees are of its best score.
pcoord4_check() {
    awk '
    /TEXT-BUFFER FROM TASK/ { task = $NF; sub(":", "", task); ++tasks }
    /^   Completed search\.|^   Search was interrupted/ { ++ended }
    /total number of hits by all/ { all = $(NF - 1); note = task " " $0 }
    /^   Best score:/ { s = $3; sub(/\.$/, "", s); best[task] = s; if (task == 0) kept = $4 }
    /^   Consensus \(.* saved as tree/ { consensus = $NF + 1; stab = $0; sub(/.*stabilized /, "", stab); sub(/ times.*/, "", stab) }
    /^Tree lengths/ { lengths = 1; next }
    lengths && $1 ~ /^[0-9]+$/ { if (head++) for (i = 2; i <= NF; ++i) len[++ntrees] = $i }
    END {
        trees_ok = kept > 1; for (i = 1; i <= kept; ++i) if (i != consensus && len[i] != best[0]) trees_ok = 0
        printf "%d tasks reported, %d ended their search\n", tasks, ended
        print note ~ /^0 / ? "task 0 counted the hits of all " all " tasks" : "no count of the job'"'"'s hits by task 0"
        print "task 0 stabilized the consensus " stab " times"
        print trees_ok ? "task 0 returned the consensus and trees of its best score" : "task 0 returned trees of other lengths"
    }' "$1"
}
# pcoord2_check FILE: the same for "pcoord 2" and "pcoord 3" (task 0 the first fuser): every
# task ends its search (a builder may be interrupted by its fuser's stop order, when its poll
# takes the order inside a search), task 0 hit its best score as often as asked (HITS), and a
# builder keeps only trees within the lower of its own best score and its fuser's final one:
# every returned tree is of the best score of the task that returned it (the tasks' trees come
# in the order of their text buffers), and no task returns trees worse than task 0's best.
# With a line "job best N" (the job's best score from a wait): whether it is the lowest of the
# tasks' best scores (a builder may find a better tree after its fuser has ended: it keeps it);
# and how many tasks set a tree vault of their own.
pcoord2_check() {
    awk -v hits="$HITS" '
    /^job best/ { job_best = $3 }
    /P-ZEM: tree-vault set for/ { ++vaults }
    /TEXT-BUFFER FROM TASK/ { task = $NF; sub(":", "", task); order[++tasks] = task }
    /^   Completed search\.|^   Search was interrupted/ { ++ended }
    /Best score hit|Target score .* hit/ { for (i = 1; i <= NF; ++i) if ($i == "hit") n = $(i + 1); if (task == 0) fuser_hits = n }
    /^   Best score:/ { s = $3; sub(/\.$/, "", s); best[task] = s; kept[task] = $4 }
    /^Tree lengths/ { lengths = 1; next }
    lengths && $1 ~ /^[0-9]+$/ { if (head++) for (i = 2; i <= NF; ++i) len[++ntrees] = $i }
    END {
        trees_ok = ntrees > 0; k = 0
        for (j = 1; j <= tasks; ++j) {
            t = order[j]
            for (i = 1; i <= kept[t]; ++i) {
                ++k
                if (len[k] != best[t] || len[k] + 0 > best[0] + 0) trees_ok = 0
            }
        }
        if (k != ntrees) trees_ok = 0
        printf "%d tasks reported, %d ended their search\n", tasks, ended
        print fuser_hits == hits ? "the fuser hit its best score " hits " times" : "the fuser hit its best score " fuser_hits " times"
        print trees_ok ? "every returned tree is of its task'"'"'s best score, none worse than the fuser'"'"'s" : "returned trees of other lengths"
        low = ""; for (t in best) if (low == "" || best[t] + 0 < low + 0) low = best[t]
        if (job_best != "") print job_best == low ? "the job'"'"'s best score is the lowest of its tasks'"'"'" : "the job'"'"'s best score reads " job_best
        if (vaults) print vaults " tasks set a tree vault of their own"
    }' "$1"
}
# pcoord_chase_check FILE: a "pcoord 1" job of three tasks in which task 1 searched a lighter
# matrix (characters deactivated), whose best score the other tasks cannot reach: whether task
# 1 hit its score as often as asked (HITS), and whether the other tasks, stopped by task 0
# while they chased that score, ended their search and returned no trees (all worse).
pcoord_chase_check() {
    awk -v hits="$HITS" '
    /TEXT-BUFFER FROM TASK/ { task = $NF; sub(":", "", task); ++tasks }
    /^   Completed search\./ { ++ended }
    /Best score hit/ { for (i = 1; i <= NF; ++i) if ($i == "hit") got_hits[task] = $(i + 1) }
    /^   Best score:/ { s = $3; sub(/\.$/, "", s); best[task] = s; kept[task] = $4 }
    END {
        printf "%d tasks reported, %d ended their search\n", tasks, ended
        print (got_hits[1] == hits && kept[1] > 0) ? "task 1 hit its best score " hits " times and returned its trees" : "task 1 did not confirm its score"
        chasers = (best[0] > best[1] && best[2] > best[1] && kept[0] == 0 && kept[2] == 0)
        print chasers ? "tasks 0 and 2 were stopped chasing it, with no trees returned" : "tasks 0 and 2 did not end as chasers"
    }' "$1"
}
