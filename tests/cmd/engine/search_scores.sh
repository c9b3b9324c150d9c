# Search drivers by kinds of data: every driver reports a best score that its trees have when
# scored afresh by full optimization ("score": length, fit or auto-weighted score). The kinds:
# complexes of linked characters beside characters with an uninformative state under
# per-character concavities; extended implied weighting with sets of discrete and continuous
# characters, some with base steps; auto-weighted optimization; asymmetric step matrices under
# group constraints and under a tree constraint; step matrices under implied weighting;
# continuous and discrete characters under equal weights; landmark configurations beside
# discrete characters, with a landmark weighting set. The drivers: "mult" (Wagner trees with
# TBR), SPR and TBR swapping, "rebuild" (which refuses constraints), "ratchet", "drift",
# "xmult", tree fusing and random sectors (where the data have taxa enough). A "mult", a swap,
# the ratchet and drift keep trees of their reported score only; rebuilding, fusing and sectors
# keep trees of which the best has it. Each line names the kind, the driver, the score and the
# check.
export LC_ALL=C
data=$CMD_TESTS/../data
oracle=$CMD_TESTS/../oracle
cp "$CMD_TESTS/links/_directional_uninformative.dat" "$CMD_TESTS/landmarks/_lmsearch_mixed.dat" .
check='
function report(name, score, of_best) { driver = name; want = score; least = of_best; rows = 0 }
/^Best score \((TBR|SPR)\): / { report(mult_next ? "mult" : $3 == "(SPR):" ? "spr" : "tbr", $4, 0)
                                mult_next = 0; next }
/ random addition sequences\./ { mult_next = 1; next }
/^Best score: [0-9.]+\.  [0-9]+ trees retained/ { report(xm ? "xmult" : "mult", $3, 0); xm = 0
                                                  mult_next = 0; next }
/^No target score defined/ { xm = 1; next }
/^Saved [0-9]+ trees, best score / { report("rebuild", $NF, 1); next }
/ ratchet iterations completed/ { rd = "ratchet"; next }
/ drift cycles completed/ { rd = "drift"; next }
/^Saved [0-9]+ trees of score / { report(rd, $NF, 0); next }
/ trees retained, best score / { report("tfuse", $NF, 1); next }
/^Sectorial search .*best score: / { report("sectsch", $NF, 1); next }
/^(Internal error|OOpps)/ { print; bad = 1; next }
want != "" && $1 == "0" && ++rows == 2 {
    sub(/\.$/, "", want); m = $2; wrong = 0
    for (i = 2; i <= NF; ++i) {
        if ($i + 0 < m + 0) m = $i
        if (!least && ($i - want > 1e-5 || want - $i > 1e-5)) wrong = 1
    }
    if (m - want > 1e-5 || want - m > 1e-5) wrong = 1
    printf "%s %s %s %s\n", kind, driver, want, wrong ? "SCORES DIFFER" : "ok"
    if (wrong) bad = 1
    want = ""
}
END { exit bad }'
swaps="rseed 1; mult=rep 2 tbr hold 3; score; bbreak=spr; score; bbreak=tbr; score;"
rebuild="rebuild=cycles 10 nohybrid; score;"
others="ratchet: iter 2; ratchet; score; drift: iter 2; drift; score; keep 0; xmult=rep 1;
    score; keep 0; tfuse: nokeepall; mult=rep 4 wagner keepall hold 4; tfuse; score;"
drivers="$swaps $rebuild $others"
sectors="keep 0; mult=rep 1 wagner; sectsch: minsize 5 maxsize 10 noglobal; sectsch; score;"
run() {
    "$ZEM" bground "log stdout; $2 zzz;" </dev/null 2>/dev/null | awk -v kind="$1" "$check"
    echo "$1: status ${PIPESTATUS[0]} ${PIPESTATUS[1]}"
}
run complexes "xlinks=3; vodu=3; proc _directional_uninformative.dat; xlinks 1:1 <+2 2 0 >;
    xlinks 4:1 <+2 5 0 >; xvodu (; $drivers $sectors"
run extended "vodu=; proc $oracle/fullopt_mixed_continuous.dat; xvodu =; xvodu [ 0 1 2 10 11;
    xvodu [ 5 6 20 21 22; ccode =2 5 6; $drivers $sectors"
run auto-weighted "proc $data/sectsch_autowt14.dat; vodu + 3; $drivers"
run groups "proc $oracle/fullopt_dikow_asymmetric.dat; force + [ 1 2 3 4 5 6 ];
    force - [ 7 8 9 ]; constrain =; $swaps $others $sectors"
run tree "proc $oracle/fullopt_dikow_asymmetric.dat;
    force = (0 (1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19)
                (20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39));
    constrain =; $swaps $others $sectors"
run implied-sankoff "proc $oracle/fullopt_oleary_sankoff.dat; vodu = 3; $drivers $sectors"
run continuous "proc $oracle/fullopt_mixed_continuous.dat; $drivers $sectors"
run landmarks "vodu=; proc _lmsearch_mixed.dat; lmark threads 0; xvodu =; xvodu [ 0 1;
    xvodu [ 2 3 4; rseed 1; mult=rep 2 tbr hold 3; score; bbreak=spr; score; bbreak=tbr;
    score;"
