# Complexes of linked characters beside unlinked characters with an uninformative state, under
# per-character concavities whose missing-entry factor is above 0: recomputing the concavities
# while the data are packed must leave the characters' states as the packing counted them (the
# uninformative state taken out), or the packed codes of those characters spill out of their
# fields. Every search ("mult" with Wagner trees alone and with TBR, TBR and SPR swapping,
# fusing and random sectors) reports a best score that its trees have when scored again by
# "fit": every tree a "mult" or a swap keeps, the best of those fusing and sectors keep. Then
# the same with a factor of 0.8 and of 0 (concavities checked, not recomputed).
export LC_ALL=C
check='
# Every row of the table of scores after a reported score (the header row of column numbers
# starts further right); the summary comes at the next reported score or at the end.
function close_table() {
    if (want != "" && n > 0) {
        if (least && m + 0 != want + 0) wrong = 1
        print "  " n " trees" (least ? " (least " m ")" : "") ", " \
            (wrong ? "SCORES DIFFER" : "scores agree")
        if (wrong) bad = 1
    }
    want = ""; n = 0; m = ""; wrong = 0
}
/^Best score( \((TBR|SPR)\))?: / { close_table(); want = $0; sub(/^[^:]*: /, "", want)
                                   sub(/\. .*/, "", want); least = 0; print; next }
/ best score:? [0-9.]+\. $/ {
    close_table(); want = $NF; sub(/\.$/, "", want); least = 1; print; next
}
/^Internal error/ { print; bad = 1; next }
want != "" && /^ *[0-9]+( +[0-9.]+)+ *$/ && !/^          / {
    for (i = 2; i <= NF; ++i) {
        ++n; if (m == "" || $i + 0 < m + 0) m = $i
        if (!least && $i + 0 != want + 0) wrong = 1
    }
}
END { close_table(); exit bad }'
run() {
    echo "=== $1" | head -n 1 | cut -c 1-100
    "$ZEM" bground "log stdout; xlinks=3; vodu=3; proc _directional_uninformative.dat;
        xlinks 1:1 <+2 2 0 >; xlinks 4:1 <+2 5 0 >; $1 zzz;" </dev/null 2>/dev/null |
        awk "$check"
    echo "status ${PIPESTATUS[0]} ${PIPESTATUS[1]}"
}
run "xvodu (; rseed 1; mult=rep 1 wagner; fit; bbreak=tbr; fit; bbreak=spr; fit;
    keep 0; mult=rep 4 tbr; fit; keep 0; tfuse: nokeepall; mult=rep 6 wagner keepall hold 6;
    tfuse; fit; keep 0; rseed 3; mult=rep 2 wagner; sectsch: minsize 5 maxsize 10 noglobal;
    sectsch; fit;"
run "xvodu (* 0.8; rseed 2; mult=rep 3 tbr; fit; bbreak=tbr; fit;"
run "xvodu (* 0; xvodu (; rseed 1; mult=rep 3 tbr; fit; bbreak=tbr; fit;"
