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
    table && $1 ~ /^[0-9]+$/ && head++ == 1 { for (i = 2; i <= NF; ++i) len[table, ++k] = $i }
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
# ptbr_killed_check FILE: the output of a job whose task 2 was killed at its return before the
# job was started again to swap one tree ("again ... /swap"): the master's note on the lost
# task, how many tasks returned their text, and whether task 0 ended the run with a tree of
# the length it reported and shorter than the start tree (the first "length" table).
ptbr_killed_check() {
    awk '
    /could not get results/ { print; next }
    /crashed or died/ { print; note = 1; next }
    note && NF { print "    tasks:", $0; note = 0 }
    /TEXT-BUFFER FROM TASK/ { ++tasks }
    /Parallel TBR-swapper, score/ { score = $NF }
    /^Tree lengths/ { ++table; head = 0; next }
    table && $1 ~ /^[0-9]+$/ && head++ == 1 { len[table] = $2 }
    END {
        printf "%d tasks returned their text\n", tasks
        print len[2] == score ? "the tree got is of the length task 0 reported" : "the tree got differs from the reported length"
        print score + 0 < len[1] + 0 ? "it is shorter than the start tree" : "it is not shorter than the start tree"
    }' "$1"
}
# by_task: the output with the tasks' text buffers in task order (PVM gives them in the order
# in which the tasks answered).
by_task() {
    awk '
    /^   ---------------------------$/ { sep = $0; next }
    /TEXT-BUFFER FROM TASK/ { t = $NF; sub(":", "", t); cur = t + 0; n = (cur > n ? cur : n); has[cur] = 1; block[cur] = sep "\n" $0 "\n"; inblock = 1; next }
    inblock && /^Got results/ { for (i = 0; i <= n; ++i) if (has[i]) printf "\n%s", block[i]; inblock = 0; print; next }
    inblock { if ($0 != "") block[cur] = block[cur] $0 "\n"; next }
    { print }'
}
# ptbr_same [LENGTH]: the output of jobs run with ZEM_PTBR_CHECK set, each after a line "=== NAME"
# and followed by a serial "bbreak=nomulpars" of the tree got: for each job, how many tasks
# wrote their tree, whether all wrote task 0's tree (the checksum of its parent vector) and
# score, whether task 0 reported that score, whether serial TBR improved it (unless the NAME
# line says "not compared"), and with LENGTH whether it is that length. Any internal error of the scores is shown.
ptbr_same() {
    awk -v want="$1" '
    function report() {
        if (name == "") return
        n = 0; differ = 0
        for (t in tree) { ++n; if (tree[t] != tree[0] || score[t] != score[0]) differ = 1 }
        printf "%s: %d tasks, %s, %s, %s%s\n", name, n,
            differ || n == 0 ? "the trees differ" : "all with task 0'"'"'s tree and score",
            reported == score[0] ? "task 0 reported it" : "task 0 reported " reported,
            name ~ /not compared/ ? "serial TBR not compared" : serial + 0 < score[0] - 1e-6 ? "serial TBR improved it" : "serial TBR found nothing better",
            want != "" ? (score[0] == want ? ", phangorn'"'"'s shortest length" : ", not phangorn'"'"'s length " want) : ""
        delete tree; delete score
    }
    /^=== / { report(); name = $0; sub(/^=== /, "", name); reported = serial = "" }
    /P-TBR task [0-9]+: tree/ { t = $3; sub(":", "", t); h = $5; sub(",", "", h); tree[t] = h; score[t] = $NF }
    /Parallel TBR-swapper, score/ { reported = $NF }
    /^Best score \(TBR\):/ { serial = $4; sub(/\.$/, "", serial) }
    /Internal error|OOpps/ { print name ": " $0 }
    END { report() }'
}
