# The table of search drivers by kinds of data that driver_table.sh and
# driver_table_landmarks.sh print (their plans tell what the rows check): the driver session
# of a kind of data and the rows made from its output.
# The check after a driver: every stored tree's fresh score, then the end mark.
check() {
    echo "set n ntrees; loop 0 'n' set x score[#1]; quote tree 'x'; stop; quote == $1 'n';"
}
# session SUBOPT SKIP: the commands of the drivers (not those named in SKIP) into _drivers.run,
# each behind a jump target for errors; SUBOPT is the suboptimality of mult and of the bbreak
# and limited swaps.
session() {
    local s=$1 skip=" $2 " k=0
    start() { echo "keep 0; rseed $1; mult=rep ${2:-1} wagner keepall;"; }
    add() {
        case "$skip" in *" $1 "*) return ;; esac
        k=$((k + 1))
        printf 'label d%d ; goto [ _drivers.run d%d ; quote ==start %s ;\n%s\n' \
            "$k" "$((k + 1))" "$1" "$2" >>_drivers.run
    }
    : >_drivers.run
    add mult "keep 0; subopt $s; rseed 1; mult=rep 1 hold 6 tbr; $(check mult)"
    # From a swapped tree, so that the suboptimal trees are those around a local optimum.
    add bbreak-spr "subopt 0; keep 0; rseed 2; mult=rep 1 hold 1 tbr; subopt $s; bbreak=spr;
$(check bbreak-spr)"
    add bbreak-tbr "subopt 0; keep 0; rseed 2; mult=rep 1 hold 1 tbr; subopt $s; bbreak=tbr;
$(check bbreak-tbr)"
    # "mult" as above, after a "bbreak" that kept no suboptimal trees from the same Wagner tree:
    # the limit of the suboptimal trees starts open, not at the best score bbreak left.
    add mult-after "subopt 0; keep 0; rseed 1; mult=rep 1 hold 1 tbr; bbreak=tbr; subopt $s; keep 0;
rseed 1; mult=rep 1 hold 6 tbr; $(check mult-after)"
    add rebuild "subopt 0; $(start 3) rebuild=cycles 4 nohyb; $(check rebuild)"
    add xmult "subopt 0; keep 0; rseed 4; xmult=rep 2 hits 1 nohyb; $(check xmult)"
    # Its conditional steps: several trees held per replication, the ratchet and drift in each
    # replication (autoconstraints set up again after them), retouching in the rounds of
    # fusing.
    add xmult-more "subopt 0; keep 0; rseed 4; xmult=rep 3 hits 2 hold 2 ratchet 2 drift 2
retouch 1; xmult: hold 1 noratchet drift 5 noretouch; $(check xmult-more)"
    add ratchet "subopt 0; $(start 5) ratchet=iter 3; $(check ratchet)"
    add drift "subopt 0; $(start 5) drift=iter 3; $(check drift)"
    # The same under their conditional steps: suboptimal trees kept with autoconstrained
    # iterations (and flat cycles), and automatic fusing; each sets back what it changed.
    add ratchet-more "subopt $s; $(start 5) ratchet=iter 4 autoconst 2; ratchet: noautoconst;
$(check ratchet-more)"
    add ratchet-fuse "subopt 0; $(start 5) ratchet=iter 6 fusefreq 3; ratchet: nofusefreq;
$(check ratchet-fuse)"
    add drift-more "subopt $s; $(start 5) drift=iter 4 flat 1 autoconst 2;
drift: flat 0 noautoconst; $(check drift-more)"
    add drift-fuse "subopt 0; $(start 5) drift=iter 6 fusefreq 3; drift: nofusefreq;
$(check drift-fuse)"
    add tfuse "subopt 0; $(start 6 4) tfuse=nohybridize rounds 2; $(check tfuse)"
    # Fusing under random rootings, repeated, the best exchange of each pair only (equal ones
    # too) and every shared group a candidate: the pair's rootings are undone before the tree
    # is scored and stored. The next driver puts the settings back (also after a refusal).
    local fuse_back="tfuse: xroot 0 norepeat nochoose noequals minfork 3;"
    add tfuse-xroot "subopt 0; $(start 6 4) tfuse=nohybridize rounds 2 xroot 2 repeat choose
equals minfork 2 noswap; $(check tfuse-xroot)"
    add hybrid "subopt 0; $fuse_back $(start 7 3) tfuse=hybridize 3*1 swap; $(check hybrid)"
    add sectsch "subopt 0; $(start 8) sectsch=rss; $(check sectsch)"
    add resample "subopt 0; $(start 9) set b score[0]; tsave *_kept.tre; save; tsave/; rseed 9;
resample sym rep 2 [mult1=ho1;]; keep 0; proc _kept.tre; set a score[0];
quote == resample 'b' 'a';"
    # Swaps with moves of at most 3 nodes (TBR and SPR), and TBR in the pre-arranged clipping
    # order (which needs one tree kept at a time); each sets back what it changed.
    add limit-tbr "subopt 0; keep 0; rseed 2; mult=rep 1 hold 1 tbr; subopt $s;
bbreak=tbr limit 3; bbreak: nolimit; $(check limit-tbr)"
    add limit-spr "subopt 0; keep 0; rseed 2; mult=rep 1 hold 1 tbr; subopt $s;
bbreak=spr limit 3; bbreak: nolimit; $(check limit-spr)"
    add preproc "subopt 0; keep 0; rseed 10; mult=rep 1 hold 1 wagner; bbreak=tbr nomulpars preproc;
bbreak: mulpars nopreproc; $(check preproc)"
    # Wagner trees alone: in a random insertion order with a random first taxon, by selected,
    # informative and closest-first addition sequences, and with node clusters from the fourth
    # taxon on. Each puts back the orders and sequences first (also after a refusal).
    local plain_build="rseed ]; rseed <; mult: ras nowcluster;"
    add wagner-random "subopt 0; keep 0; rseed 11; rseed [; rseed >; mult=rep 1 wagner;
$(check wagner-random)"
    add wagner-sas "subopt 0; $plain_build keep 0; rseed 12; rseed >; mult=rep 1 wagner sas 3;
$(check wagner-sas)"
    add wagner-ias "subopt 0; $plain_build keep 0; rseed 13; mult=rep 1 wagner ias 4;
$(check wagner-ias)"
    add wagner-cas "subopt 0; $plain_build keep 0; rseed 14; mult=rep 1 wagner cas 2;
$(check wagner-cas)"
    add wcluster "subopt 0; $plain_build keep 0; rseed 15; mult=rep 1 wagner wcluster 4;
$(check wcluster)"
    # Implicit enumeration of the first nine taxa (the others inactive; so it comes last),
    # with the suboptimal trees: its own score of the best tree and of the range against the
    # fresh scores. The buffer holds them all (a full one takes no better trees after it
    # filled with suboptimal ones).
    add ienum "subopt $s; $plain_build keep 0; hold 1000; taxcode - 9.; ienum; $(check ienum)"
    printf 'label d%d ;\n' "$((k + 1))" >>_drivers.run
}
# The drivers that keep suboptimal trees, and those to skip for kinds that only test them.
only_subopt="rebuild xmult xmult-more ratchet drift ratchet-more ratchet-fuse drift-more drift-fuse tfuse"
only_subopt="$only_subopt tfuse-xroot hybrid sectsch resample preproc wagner-random wagner-sas"
only_subopt="$only_subopt wagner-ias wagner-cas wcluster"
# zem SETUP: runs a session of _drivers.run after SETUP (what it prints to the log)
zem() {
    "$ZEM" "log stdout; $1 macro=; macfloat 5; var: x n a b; hold 40; proc _drivers.run;" \
        </dev/null 2>/dev/null
}
# row KIND SUBOPT: the table rows of a session's output (on standard input).
row() {
    awk -v kind="$1" -v subopt="$2" '
    function near(a, b) { return a - b < 2e-5 && b - a < 2e-5 }
    function show(what) { printf "%-28s %-11s %s\n", kind, d, what }
    function failed() { if (d != "") show("stops: " msg); d = "" }
    /^==start / { failed(); d = $2; msg = ""; lo = -1; hi = ""; n = 0; low = 1e9; high = -1e9; next }
    # What the driver reported: its best score and, when it gave one, the top of its range.
    /[Bb]est score( \((TBR|SPR)\))?:? [0-9.]+|trees (of|found,) score [0-9.]+/ {
        match($0, /(score( \((TBR|SPR)\))?:? )[0-9.]+(-[0-9.]+)?/)
        text = substr($0, RSTART, RLENGTH); sub(/^score( \((TBR|SPR)\))?:? /, "", text)
        split(text, r, "-"); lo = r[1] + 0; hi = r[2] == "" ? "" : r[2] + 0
        n = 0; low = 1e9; high = -1e9; msg = ""; next
    }
    /^tree [0-9.-]+/ { ++n; s = $2 + 0; if (s < low) low = s; if (s > high) high = s; next }
    /^== resample / {
        show(near($3, $4) ? "weights back" : "WEIGHTS CHANGED"); d = ""; next
    }
    /^== / {
        # Fusing and hybridization keep their worse trees too: the least must be the best.
        top = hi != "" ? hi : (d ~ /^mult/ ? lo + subopt : d ~ /^(tfuse|tfuse-xroot|hybrid)$/ ? 1e9 : lo)
        ok = n > 0 && near(low, lo) && high <= top + 2e-5
        line = ok ? "scores agree" : "SCORES DIFFER"
        if (subopt > 0 && d ~ /^(mult|bbreak|limit)/)
            line = line (n > 1 && high > lo + 0.0001 ? ", suboptimal trees kept" : ", NO SUBOPTIMAL TREES")
        show(line); d = ""; next
    }
    # The message of an error: the lines after the last row, report or note of the driver.
    /^(Repl\.|Iter\.|[0-9-]+ +[A-Z]+ )|trees (retained|in memory)|active, [0-9]+ inactive taxa|^(Random seed|Total rearr|Completed)/ {
        msg = ""; next
    }
    /^Error reading line/ { context = 1; next }
    context { context = 0; next }
    /^(Reading from|Target for goto)/ { next }
    /^ *[\^]? *$/ { next }
    d != "" { sub(/ +$/, ""); msg = msg == "" ? $0 : msg " " $0 }
    END { failed() }'
}
run_kind() {  # run_kind KIND SUBOPT SETUP [SKIP]
    session "$2" "$4"
    zem "$3" >session.out
    row "$1" "$2" <session.out
}
