# Sourced by the tests of the ratchet run by a task (after _mpi.sh or _pvm.sh). For each case
# a master reads the data, makes the settings and runs the commands itself (a Wagner tree
# swapped, then the ratchet from it, with the same seed), prints the weights ("ccode") after
# them and saves its trees; then a job of one task runs the same commands on the data it
# received and returns its trees and text. The task must print what the master printed (the
# same search summaries, so the same iterations, rearrangements and scores, and the weights
# put back) and return the very trees the master saved. The ratchet settings are not part of
# the job data, so every option is given in full. The user's weights are not all 1 (a few
# characters weigh 3 or 5), so that the weights put back are the user's, not the unit.
# A line of the list: NAME|SETUP|COMMANDS (MITES, LOCONTE, LANDMARKS, WEIGHTS name the files).
ratchet_task_cases='plain|proc LOCONTE; ccode /3 0 1 2 /5 7;|rseed 3; mult=rep 1 hold 1; ratchet=RAT iter 6;
implied|proc LOCONTE; ccode /3 0 1 2 /5 7; vodu=3;|rseed 3; mult=rep 1 hold 1; ratchet=RAT iter 6;
fused|proc LOCONTE;|rseed 5; mult=rep 1 hold 1; ratchet=RAT iter 9 fusefreq 3;
autoconst|proc LOCONTE;|rseed 2; mult=rep 1 hold 1; ratchet=RAT iter 6 autoconst 2;
tradrat|proc MITES;|rseed 4; mult=rep 1 hold 1; ratchet=RAT iter 4 tradrat;
findscore|proc LOCONTE;|rseed 3; mult=rep 1 hold 1; ratchet=RAT iter 40 findscore 550;
landmarks|proc LANDMARKS/_lmsearch_mixed.dat;|rseed 3; mult=rep 1 hold 1; ratchet=RAT iter 5 numsubs 10 up 30 down 30;
extended|vodu = 5; proc WEIGHTS/_xvodu.dat; xvodu [ 1 2 3 ; xvodu [ 0 5 7 ; vodu < 2 1 ;|rseed 3; mult=rep 1 hold 1; ratchet=RAT iter 6 up 30 down 30;'
ratchet_all_options='numsubs 20 up 4 down 4 equals giveup 99 noautoconst notradrat nofusefreq nofindscore'
# ratchet_task_files COMMANDS: the names in a case's text replaced by the files
ratchet_task_files() {
    local s=$1 c=$CMD_TESTS
    s=${s//MITES/$c/search/_mult_mites.nex}; s=${s//LOCONTE/_sector_loconte56.dat}
    s=${s//LANDMARKS/$c/landmarks}; s=${s//WEIGHTS/$c/weights}; s=${s//RAT /$ratchet_all_options }
    printf '%s' "$s"
}
# ratchet_task_run RUN [MODE]: a master for each case, "RUN COMMANDS" (MODE after the data are
# read), all at once, each writing case_NAME.txt, m_NAME.tre and t_NAME.tre.
ratchet_task_run() {
    local run=$1 prefix=${2:-} name setup cmds
    while IFS='|' read -r name setup cmds; do
        setup=$(ratchet_task_files "$setup")
        cmds=$(ratchet_task_files "$cmds")
        ZEMTEST="$ZEMTEST-$name" "$run" "log stdout; macro=; report-; $setup hold 60; $prefix
quote CASE $name; $cmds ccode; quote END $name; tsave *m_$name.tre; save; tsave/; keep 0;
pzem begin $name 1 = $cmds ccode; return text; pzem get $name;
tsave *t_$name.tre; save; tsave/; zzz;" >"case_$name.txt" 2>&1 &
    done <<<"$ratchet_task_cases"
    wait
}
# ratchet_task_report: each case's summary as the master printed it, and whether the task
# printed the same and returned the same trees.
ratchet_task_report() {
    local name setup cmds
    while IFS='|' read -r name setup cmds; do
        echo "=== $name"
        awk -v name="$name" '
            $0 == "CASE " name { m = 1; next }
            $0 == "END " name { m = 0 }
            m { mb[++nm] = $0; if (/ratchet iterations|^Saved/) print }
            /^   Received data/ { t = 1; next }
            t && /^Got results from/ { t = 0 }
            t { sub(/^   /, ""); tb[++nt] = $0 }
            END {
                same = nm > 0 && nm == nt
                for (i = 1; i <= nm && same; ++i) if (mb[i] != tb[i]) same = 0
                if (same) { print "--- the task prints the same"; exit }
                print "--- the task prints otherwise:"
                for (i = 1; i <= nt; ++i) print tb[i]
            }' "case_$name.txt"
        if [ -s "m_$name.tre" ] && cmp -s "m_$name.tre" "t_$name.tre"; then
            echo "--- the task returns the master's trees"
        else
            echo "--- the task returns other trees:"
            diff "m_$name.tre" "t_$name.tre"
        fi
    done <<<"$ratchet_task_cases"
}
# ratchet_task_stop RUN [MODE]: a task runs a long ratchet; once the master sees it
# ratcheting ("tasksatsch"), it stops the job and gives the task new instructions that print
# the weights and the lengths of its trees. The task ends its ratchet as interrupted, with the
# user's weights back; the trees it keeps (and returns) are of the score it reports. The
# numbers of iterations run and trees saved, and the score, depend on the timing (N, S).
ratchet_task_stop() {
    local run=$1 prefix=${2:-}
    "$run" "log stdout; macro=; report-; proc _sector_loconte56.dat; hold 60; $prefix
ccode /3 0 1 2 /5 7; ccode; quote END;
pzem begin st 1 = rseed 3; mult=rep 1 hold 1; ratchet=$ratchet_all_options iter 10000;
return text; loop 1 1000000 if (tasksatsch[st ratchet] >= 1) endloop; end; stop;
pzem stop st; pzem again st = ccode; scores; return text; pzem get st; scores; zzz;" |
        awk '
            /^Ccode/ { c = 1 } c && /^END/ { c = 0 } c { mc[++nm] = $0 }
            /^   Search was interrupted/ { print "the task reports its search interrupted" }
            /^   [0-9]+ ratchet iterations completed/ { sub(/^   [0-9]+/, "N"); print }
            /^   Saved [0-9]+ trees of score/ { saved = $NF; sub(/\.$/, "", saved); print "Saved N trees of score S" }
            /^   Ccode/ { tcc = 1 } tcc && /^   Tree lengths/ { tcc = 0 }
            tcc { s = $0; sub(/^   /, "", s); tc[++nt] = s }
            /Tree lengths/ { ++tables; next }
            # the lengths in the tables (the column numbers and row labels are below 100)
            tables { for (i = 1; i <= NF; ++i) if ($i ~ /^[0-9]+$/ && $i + 0 >= 100 && $i != saved) bad = bad " " $i }
            END {
                same = nm > 0 && nm == nt
                for (i = 1; i <= nm && same; ++i) if (mc[i] != tc[i]) same = 0
                print (same ? "the task has the user'"'"'s weights back" : "the task has other weights")
                print (tables == 2 && bad == "" ? "every tree the task held and returned is of the score saved" \
                                               : "lengths other than the score saved:" bad)
            }'
}
