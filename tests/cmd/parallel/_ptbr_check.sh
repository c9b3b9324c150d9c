# Sourced by the parallel TBR tests: ptbr_check FILE [LENGTH] reads the output of a run in
# which each job swapped one tree by parallel TBR ("swap") and returned its text, after which
# the master kept the job's tree alone, printed its length, swapped it serially by TBR keeping
# one tree ("bbreak=nomulpars") and printed its length again (two "length" tables a job). It says, whatever the
# order in which the tasks' moves came: how many tasks each job returned, whether task 0 alone
# reported a score, whether each tree got is of the length task 0 reported, whether serial TBR
# found none of them shorter (each is a TBR optimum), and, with LENGTH, whether every tree is
# of that length (the shortest length, stored with the oracle).
ptbr_check() {
    awk -v want="${2:-}" '
    /^Getting results from/ { job = $NF; jobs[++njobs] = job; in_job = 1 }
    /TEXT-BUFFER FROM TASK/ { t = $NF; sub(":", "", t); ++tasks[job]; task = t }
    /Parallel TBR-swapper, score/ { ++reports[job]; if (task != 0) others = 1; score[job] = $NF }
    /^Got results from/ { in_job = 0 }
    /^Tree lengths/ { ++table; head = 0; k = 0; next }
    table && $1 ~ /^[0-9]+$/ { if (head++) for (i = 2; i <= NF; ++i) len[table, ++k] = $i }
    END {
        for (j = 1; j <= njobs; ++j) {
            job = jobs[j]
            printf "job %s: %d tasks returned, %s\n", job, tasks[job], reports[job] == 1 ? "task 0 reported the score" : "reports: " reports[job] + 0
        }
        if (others) print "a task other than task 0 reported a score"
        same = 1; optimum = 1; oracle = 1
        for (j = 1; j <= njobs; ++j) {
            before = len[2 * j - 1, 1]; after = len[2 * j, 1]
            if (before != score[jobs[j]]) same = 0
            if (after != before) optimum = 0
            if (want != "" && before != want) oracle = 0
        }
        print same ? "every tree got is of the length its task 0 reported" : "a tree got differs from its reported length"
        print optimum ? "serial TBR found none of them shorter" : "serial TBR shortened a tree"
        if (want != "") print oracle ? "every tree is of phangorn'"'"'s shortest length" : "a tree is not of phangorn'"'"'s shortest length"
    }' "$1"
}
