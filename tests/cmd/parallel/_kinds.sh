# Sourced by the tests of the job data's kinds (after _mpi.sh or _pvm.sh). For each kind of data
# and setting the job data carry, a master reads the data and makes the settings, prints its
# reports of them (lengths, fits, the constraints, the settings) for the same trees, and starts
# a job of one task that prints the same reports from the data it received. The kinds of one
# group run one after another in one master (each reads its data afresh), the groups' masters
# at once. What the master printed is shown, and whether its task printed the same. The links
# come as static rules, dynamic links and serial homologs, and in cells of 1, 2 and 4 bytes
# (complexes of linked characters of up to 31 states).
# A line of the list: GROUP|NAME|SETUP|REPORTS[|SKIP] (T5, T6, T8, T10 and T5c read the kind's
# two trees; lines that match SKIP are left out of the comparison: the tag tree's title is the
# master's own, and a task has none under MPI or its own under PVM).
kinds_list='1|links|xlinks=3; proc LINKS/_links.dat; xlinks wings : absent < wing_c - > < wing_s - >; xlinks 4:2 <+1 5 0 >;|T6 length; xlinks; vlinks;
1|ambaln|xwipe; xlinks=3+; cost >>; xread 5 6 t0 000?? t1 110?? t2 ???10 t3 ???01 t4 011?? t5 ???11; xlinks == (s) [2] 0 / 1 / 2 = {D} 3 / {E} 4; cost >> s D E 2;|tread (t0 (t1 (t2 (t3 (t4 t5))))) * (t0 ((t1 t4) (t2 (t3 t5)))); scores; cost >>; vlinks;
1|dynamic|xwipe; xlinks=3; proc LINKS/_links.dat; xlinks 0:1 [[+1 4 1>2 ]]; xlinks * (1) 3 5 / 1;|T6 length; vlinks;
1|wide|xwipe; xlinks=2; nstates 32; xread 3 6 Alpha 1 1 0 Beta 0 - 1 Gamma 0 - 0 Delta J 3 1 Eps P 1 0 Zeta U 4 1; xlinks 0:0 < 1 - > 2:1 <+2 1 3 >;|T6 length; vlinks;
1|sixteen|xwipe; xlinks=2; nstates 16; xread 3 6 Alpha 1 1 0 Beta 0 - 1 Gamma 0 - 0 Delta 9 3 1 Eps C 1 0 Zeta E 4 1; xlinks 0:0 < 1 - > 2:1 <+2 1 3 >;|T6 length; vlinks;
2|costs|proc DATA/_costs.dat; costs 0 = 0>1 2 1>0 1;|T5 length; costs; ccode;
2|userfn|vodu = ; proc WEIGHTS/_vodu_ten.dat; vodu [ 2 1 1 1 1 1 1 ;|T10 scores; vodu;
2|autowt|vodu + 3; proc WEIGHTS/_vodu_ten.dat; slfwt exops 4 setlim 3 maxtbr 7;|T10 scores; length; slfwt exops setlim maxtbr maxdist backbuf errmargin; bbreak:;
2|xiw|vodu = 5; proc WEIGHTS/_xvodu.dat; xvodu =; xvodu [ 1 2 3 ; xvodu [ 0 5 7 ; vodu < 2 1 ;|T8 scores; xvodu; vodu;
3|landmarks|proc LANDMARKS/_lm2d.dat;|T6 length; lmark; ccode;
3|addinact|proc DATA/_costs.dat; ccode + 2 ] 3;|T5 length; ccode;
3|deact|proc DATA/_costs.dat; taxcode - Gamma; ccode ] 0;|T5 length; taxcode; ccode;
3|cont|proc DATA/_continuous.dat;|T5c length; ccode;
4|constraints|proc WEIGHTS/_vodu_ten.dat; force == (A (B C) (D E F)); constrain=;|T10 force; mono *; length;
4|groupstree|proc WEIGHTS/_vodu_ten.dat; force +[1 2] +[4 5] -[6 7] == (0 (8 9) (1 2 3)); constrain=;|T10 force; mono *; mono -; length;
4|groupsfixed|proc WEIGHTS/_vodu_ten.dat; force +[1 2] -[6 7] = (0 (1 2 3) 4 5 6 7 8 9); constrain=;|T10 mono *; mono -; length;
4|outgroup|proc WEIGHTS/_vodu_ten.dat; outgroup C;|T10 outgroup; length;
4|concavities|vodu = 5; proc WEIGHTS/_xvodu.dat; xvodu ( 0 1 / 3 ; xvodu ( 4 / 12 ;|T8 scores; xvodu;
4|missing|vodu = 5; proc WEIGHTS/_xvodu.dat; xvodu ( * 0.5 < 5 / 3 ;|T8 scores; xvodu;
4|tags|proc WEIGHTS/_vodu_ten.dat; T10 ttags =; ttags *0; ttags +12 hello; ttags +13 there;|ttags;|^ *$|^Tree 0 *$|^Tags received from master *$'
kinds_trees() {
    local s=$1 c=$CMD_TESTS
    s=${s//LINKS/$c/links}; s=${s//WEIGHTS/$c/weights}; s=${s//DATA/$c/data}
    s=${s//LANDMARKS/$c/landmarks}; s=${s//TEN/_kinds_ten.dat}
    s=${s//T10 /keep 0; tread (A (B (C (D (E (F (G (H (I J))))))))) * (A (((B C) (D (E F))) ((G H) (I J)))); }
    s=${s//T8 /keep 0; tread (A (B (C (D (E (F (G H))))))) * ((A B) ((C D) ((E F) (G H)))); }
    s=${s//T6 /keep 0; tread (Alpha (Beta (Gamma (Delta (Eps Zeta))))) * (Alpha ((Beta Delta) (Eps (Gamma Zeta)))); }
    s=${s//T5c /keep 0; tread (Ara (Bos (Canis (Dama Equus)))) * ((Ara Canis) (Bos (Dama Equus))); }
    s=${s//T5 /keep 0; tread (Alpha (Beta (Gamma (Delta Epsilon)))) * ((Alpha Gamma) (Beta (Delta Epsilon))); }
    printf '%s' "$s"
}
# kinds_compare FILE NAME SKIP: the master's block (after its "KIND NAME", to the job's start) and
# whether the task's block (after its own "KIND NAME", to the end of its text) is the same.
kinds_compare() {
    # A line of the sanitizer builds' runtime ("==PID==...", the leak checker meeting a thread
    # on its way out) is no report of ZEM's.
    awk -v kind="$2" -v skip="$3" '
    /^ *==[0-9]+==/ { next }
    $0 == "KIND " kind { m = 1; next }
    m && /^P-ZEM: Spawned/ { m = 0 }
    m { print; if (skip == "" || $0 !~ skip) mb[++nm] = $0 }
    $0 == "   KIND " kind { t = 1; next }
    t && /^Got results from/ { t = 0 }
    t { sub(/^   /, ""); all[++na] = $0; if (skip == "" || $0 !~ skip) tb[++nt] = $0 }
    END {
        if (!nm) { print "--- the master printed no report"; exit }
        same = nm == nt
        for (i = 1; i <= nm && same; ++i) if (mb[i] != tb[i]) same = 0
        if (same) { print "--- the task prints the same"; exit }
        print "--- the task prints otherwise:"
        for (i = 1; i <= na; ++i) print all[i]
    }' "$1"
}
# kinds_run RUN [MODE [OPTIONS]]: starts the masters of the groups, each by "RUN COMMANDS" (MODE
# after each kind's set-up, with @G@ standing for the group's number; OPTIONS added to the job's
# own), all at once, in the background.
kinds_run() {
    local run=$1 mode=${2:-} options=${3:-} group name setup reports skip
    local -A cmds
    while IFS='|' read -r group name setup reports skip; do
        setup=$(kinds_trees "$setup")
        reports=$(kinds_trees "$reports")
        cmds[$group]+="$setup ${mode//@G@/$group} quote KIND $name; $reports
pzem begin j$name 1 / notrees $options = quote KIND $name; $reports return notrees text;
pzem get j$name;
"
    done <<<"$kinds_list"
    for group in "${!cmds[@]}"; do
        ZEMTEST="${ZEMTEST:-kinds}-$group" "$run" "log stdout; ${cmds[$group]} zzz;" \
            >"group$group.txt" 2>&1 &
    done
}
# kinds_report: once the masters of kinds_run have ended, each kind compared.
kinds_report() {
    local group name setup reports skip
    while IFS='|' read -r group name setup reports skip; do
        echo "=== $name"
        kinds_compare "group$group.txt" "$name" "$skip" | sed -E "s/$host_pattern *( |$)/HOST\1/g"
    done <<<"$kinds_list"
}
# The same through a sector task: a sector of a tree (the clade of node 17 of a comb, three taxa
# and the rest of the tree; a line GROUP|NAME|SETUP|REPORTS[|NODE|TREE] names others, TREE "-"
# for the tree the set-up made) goes to one task, which reports the score of its sector tree and
# "deltascore" (what lies outside the sector) to its master ("slaveget"), and the settings
# reports that do not depend on the characters. The sum is the score of the whole tree the
# master finds. The kinds a sector cannot carry are refused before any task is started.
sector_list='1|userfn|vodu = ; proc WEIGHTS/_vodu_ten.dat; vodu [ 2 1 1 1 1 1 1 ;|vodu;
1|autowt|vodu + 3; proc WEIGHTS/_vodu_ten.dat; slfwt exops 4 setlim 3 maxtbr 7;|slfwt exops setlim maxtbr;
2|costs|proc TEN;|
2|addinact|proc TEN; ccode + 3 ] 4;|
2|xiw|vodu = 5; proc TEN; xvodu =; xvodu [ 2 3 4 ; xvodu [ 5 6 7 ; xvodu ( ;|vodu;
3|deact|proc _sector_loconte56.dat; taxcode - 55; ccode ] 2; hold 100; rseed 1; mult=rep 1 hold 1 wagner;||57|-
3|constraints|proc TEN; force == (A (B C) (D E F)); constrain=;||14|(A (((B C) (D (E F))) (G (H (I J)))))
3|outgroup|proc TEN; outgroup C;|'
sector_refused='links|xlinks=3; proc LINKS/_links.dat; xlinks wings : absent < wing_c - > < wing_s - >; keep 0; tread (Alpha (Beta (Gamma (Delta (Eps Zeta)))));
landmarks|proc LANDMARKS/_lm2d.dat; keep 0; tread (Alpha (Beta (Gamma (Delta (Eps Zeta)))));'
# sector_compare FILE NAME: the master's score and reports, and the task's.
sector_compare() {
    awk -v kind="$2" '
    /^ *==[0-9]+==/ { next }
    $0 == "KIND " kind { m = 1; next }
    m && /^P-ZEM: Spawned/ { m = 0 }
    m && $1 == "SCORE" { whole = $2; print; next }
    m { print; mb[++nm] = $0 }
    m == 0 && whole != "" && $1 == "TASKSCORE" && task == "" { task = $2 }
    $0 == "   KIND " kind { t = 1; next }
    t && /^Got results from/ { t = 0 }
    t { sub(/^   /, ""); tb[++nt] = $0 }
    END {
        if (whole == "") { print "--- the master printed no score"; exit }
        d = whole - task
        if (task == "" || d > 1e-4 || d < -1e-4) print "--- the task gives the whole tree " task
        else print "--- the task gives the whole tree the same score"
        same = nm == nt
        for (i = 1; i <= nm && same; ++i) if (mb[i] != tb[i]) same = 0
        if (same) { if (nm) print "--- the task prints the same reports"; exit }
        print "--- the task prints otherwise:"
        for (i = 1; i <= nt; ++i) print tb[i]
    }' "$1"
}
# sector_run RUN [MODE]: as kinds_run, for sector tasks; and the masters of the refusals.
sector_run() {
    local run=$1 mode=${2:-} group name setup reports node tree j
    local -A cmds
    while IFS='|' read -r group name setup reports node tree; do
        setup=$(kinds_trees "$setup")
        j=s$name
        [ -n "${cmds[$group]:-}" ] || cmds[$group]="macro=; var: w m d k;
"
        tree=${tree:-(A (B (C (D (E (F (G (H (I J)))))))))}
        [ "$tree" = - ] && tree= || tree="keep 0; tread $tree;"
        cmds[$group]+="$setup $mode sect:slack 100; $tree quote KIND $name; set w score[0];
quote SCORE 'w'; $reports
pzem begin $j 1 / sectors ! >2 ${node:-17} 0 = var: a b; set a score[0]; set b deltascore;
quote KIND $name; $reports return text; pzem wait $j; slaveget [$j] m a; slaveget [$j] d b;
set k 'm'+'d'; quote TASKSCORE 'k'; pzem get $j;
"
    done <<<"$sector_list"
    for group in "${!cmds[@]}"; do
        ZEMTEST="${ZEMTEST:-sectors}-$group" "$run" "log stdout; ${cmds[$group]} zzz;" \
            >"sgroup$group.txt" 2>&1 &
    done
    # The refusals come while the options are read, before any task is asked for, whatever
    # the back end: a master of its own for each, without one.
    while IFS='|' read -r name setup; do
        "$ZEM" bground "log stdout; $(kinds_trees "$setup")
pzem begin r$name 1 / sectors ! >2 8 0 = return; zzz;" </dev/null >"refused_$name.txt" 2>&1 &
    done <<<"$sector_refused"
}
# sector_report: once the masters of sector_run have ended, each kind compared; then the
# refusals.
sector_report() {
    local group name setup reports node tree
    while IFS='|' read -r group name setup reports node tree; do
        echo "=== sector: $name"
        sector_compare "sgroup$group.txt" "$name" | sed -E "s/$host_pattern *( |$)/HOST\1/g"
    done <<<"$sector_list"
    while IFS='|' read -r name setup; do
        echo "=== sector: $name"
        sed -n '/^P-ZEM: Spawned/p;/^When character links/,/not available/p;/^P-ZEM: sorry/p' \
            "refused_$name.txt"
    done <<<"$sector_refused"
}
