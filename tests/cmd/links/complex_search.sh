# Searches with complexes of linked characters against full rescoring: for every matrix of
# the oracle folder (one complex, directional or not, with unlinked characters beside it),
# "mult", SPR and TBR swapping, implicit enumeration and tree fusing each report a best score
# that every tree they keep has when scored again ("length"), and the exact search agrees with
# "mult"; under implied weighting "mult", TBR and fusing against "fit". Then searches that
# reuse the data the previous search packed (and the ratchet, which packs them again),
# implied weighting on the links fixture and on directional complexes, sectors under equal and
# implied weights, and extended implied weighting.
export LC_ALL=C
oracle=$CMD_TESTS/../oracle
check='
# Every row of the table of scores after a reported score is read (the header row of column
# numbers starts further right); a table closes at the next reported score or at the end.
function close_table() {
    if (want != "" && seen) {
        if (least && m + 0 != want + 0) bad = bad " sectors " want "/" m
        if (!least && first == "") first = want
    }
    want = ""; least = 0; seen = 0; m = ""
}
/^Best score \(/ { close_table(); sub(/^.*: /, ""); sub(/\. .*/, ""); want = $0; next }
/ trees retained, best score / { close_table(); want = $NF; sub(/\.$/, "", want); next }
/^Implicit enumeration/ { close_table(); want = $NF; sub(/\.$/, "", want); exact = want; next }
/^Sectorial search .*best score: / {
    close_table(); want = $NF; sub(/\.$/, "", want); least = 1; sect = sect " " want; next
}
/^No target score defined/ { xm = 1; next }
xm && /^Best score: / { close_table(); want = $3; sub(/\.$/, "", want); xm = 0; next }
want != "" && /^ *[0-9]+( +[0-9.]+)+ *$/ && !/^          / {
    seen = 1
    for (i = 2; i <= NF; ++i) {
        if (m == "" || $i + 0 < m + 0) m = $i
        if (!least && $i + 0 != want + 0) bad = bad " " want "/" $i
    }
}
END {
    close_table()
    if (exact != "" && exact + 0 != first + 0) bad = bad " exact " exact " mult " first
    print (bad == "" && first != "" ? "ok" : "differs:" bad) (show ? " (sectors" sect ")" : "")
}'
cut -f1 "$oracle/complex_scores.tsv" | grep -v '^#' | uniq | while read -r name; do
    rules=$(awk -F'\t' -v n="$name" '$1 == n { print $5; exit }' "$oracle/complex_scores.tsv")
    xl=$(echo "$rules" | sed 's/; /; xlinks /g')
    cp "$oracle/complex_scores/$name" .
    echo "$name $("$ZEM" bground "log stdout; xlinks=3; proc $name; xlinks &0; xlinks $xl; rseed 1;
        mult=rep 4; length; bbreak=spr; length; bbreak=tbr; length; ienum; length;
        tfuse: nokeepall; mult=rep 6 wagner keepall hold 6; tfuse; length; sectsch; length;
        xmult; length; zzz;" </dev/null 2>/dev/null | awk "$check")"
    echo "$name implied $("$ZEM" bground "log stdout; xlinks=3; proc $name; xlinks &0;
        xlinks $xl; vodu=3; rseed 1; mult=rep 4; fit; bbreak=tbr; fit;
        tfuse: nokeepall; mult=rep 6 wagner keepall hold 6; tfuse; fit; zzz;" \
        </dev/null 2>/dev/null | awk "$check")"
done
echo "repeated $("$ZEM" bground "log stdout; xlinks=3; proc case07.dat; xlinks &0; xlinks 0:0 < 1 - >;
    rseed 1; mult=rep 2; length; bbreak; length; ratchet; length; zzz;" </dev/null 2>/dev/null |
    sed 's/^Saved [0-9]* trees of score \(.*\)\. $/Best score (R): \1. /' | awk "$check")"
cp "$CMD_TESTS/links/_links.dat" .
echo "implied $("$ZEM" bground "log stdout; xlinks=3; proc _links.dat; xlinks 4:2 <+1 5 0 >;
    xlinks 3:1 <+2 2 0 >; vodu=3; rseed 1; mult=rep 4; fit; bbreak=spr; fit; bbreak=tbr; fit; zzz;" \
    </dev/null 2>/dev/null | awk "$check")"
# 24 taxa with eight directional complexes (a character whose state 0 makes two others
# inapplicable) under implied weighting: TBR's re-rooted clips and fusing.
cp "$CMD_TESTS/links/_directional.dat" .
echo "directional $("$ZEM" bground "log stdout; xlinks=3; proc _directional.dat;
    xlinks 0:0 < 1 - > < 2 - >; xlinks 3:0 < 4 - > < 5 - >; xlinks 6:0 < 7 - > < 8 - >; xlinks 9:0 < 10 - > < 11 - >; xlinks 12:0 < 13 - > < 14 - >; xlinks 15:0 < 16 - > < 17 - >; xlinks 18:0 < 19 - > < 20 - >; xlinks 21:0 < 22 - > < 23 - >;
    vodu=3; rseed 1; mult=rep 5; fit; bbreak=tbr; fit; tfuse: nokeepall;
    mult=rep 8 wagner keepall hold 8; tfuse; fit; zzz;" </dev/null 2>/dev/null | awk "$check")"
# Sectors with complexes under equal weights on the same 24 taxa (no whole-tree swapping after
# the random sectors, so their score is the sectors' own gain): random sectors and the sectors
# inside "xmult" with the directional complexes, then with complexes of costs that do not
# depend on the root, and a constrained sectorial search; each stored tree's length is the
# score reported.
echo "directional sectors $("$ZEM" bground "log stdout; xlinks=3; proc _directional.dat;
    xlinks 0:0 < 1 - > < 2 - >; xlinks 3:0 < 4 - > < 5 - >; xlinks 6:0 < 7 - > < 8 - >; xlinks 9:0 < 10 - > < 11 - >; xlinks 12:0 < 13 - > < 14 - >; xlinks 15:0 < 16 - > < 17 - >; xlinks 18:0 < 19 - > < 20 - >; xlinks 21:0 < 22 - > < 23 - >;
    rseed 1; mult=wagner rep 2 keepall; sectsch: minsize 5 maxsize 10 noglobal; sectsch; length;
    xmult; length; zzz;" </dev/null 2>/dev/null | awk -v show=1 "$check")"
echo "sectors $("$ZEM" bground "log stdout; xlinks=3; proc _directional.dat; xlinks 1:1 <+2 2 0 >;
    xlinks 4:1 <+2 5 0 >; xlinks 7:1 <+2 8 0 >; xlinks 10:1 <+2 11 0 >; xlinks 13:1 <+2 14 0 >;
    rseed 1; mult=wagner rep 2 hold 1; sectsch: minsize 5 maxsize 10 noglobal; sectsch; length;
    xmult; length; force = (0 1 2 3 4 5 6 7 8 9 10 11 (12 13 14 15 16 17 18 19 20 21 22 23));
    constrain =; mult=wagner rep 1 hold 1; sectsch: minfork 5; sectsch = css; length; zzz;" \
    </dev/null 2>/dev/null | awk -v show=1 "$check")"
# The same sectors under implied weighting: random, exclusive and "xmult"'s, each score the
# stored tree's "fit".
echo "implied sectors $("$ZEM" bground "log stdout; xlinks=3; proc _directional.dat;
    xlinks 1:1 <+2 2 0 >; xlinks 4:1 <+2 5 0 >; xlinks 7:1 <+2 8 0 >; xlinks 10:1 <+2 11 0 >;
    xlinks 13:1 <+2 14 0 >; vodu=3; rseed 1; mult=wagner rep 2 hold 1;
    sectsch: minsize 5 maxsize 10 noglobal; sectsch; fit; sectsch=xss; fit; xmult; fit; zzz;" \
    </dev/null 2>/dev/null | awk -v show=1 "$check")"
# Extended implied weighting: complexes by their own concavity, in a weighting set beside
# unlinked characters, and of constant weight, with costs that do not depend on the root and
# directional ones; "mult", TBR and SPR swapping and fusing against "fit", then sectors.
symmetric='xlinks 1:1 <+2 2 0 >; xlinks 4:1 <+2 5 0 >; xlinks 7:1 <+2 8 0 >; xlinks 10:1 <+2 11 0 >;
    xlinks 13:1 <+2 14 0 >;'
directional='xlinks 0:0 < 1 - > < 2 - >; xlinks 3:0 < 4 - > < 5 - >; xlinks 6:0 < 7 - > < 8 - >;
    xlinks 9:0 < 10 - > < 11 - >; xlinks 12:0 < 13 - > < 14 - >; xlinks 15:0 < 16 - > < 17 - >;
    xlinks 18:0 < 19 - > < 20 - >; xlinks 21:0 < 22 - > < 23 - >;'
for weights in "$symmetric xvodu =;" "$symmetric xvodu =; xvodu [ 1 2 4 5 6 9; xvodu / 1 10 11;" \
    "$directional xvodu =; xvodu [ 0 1 2 3 4 5; xvodu / 2 6 7 8;"; do
    echo "extended $("$ZEM" bground "log stdout; xlinks=3; vodu=3; proc _directional.dat; $weights
        rseed 1; mult=rep 4; fit; bbreak=tbr; fit; bbreak=spr; fit; tfuse: nokeepall;
        mult=rep 6 wagner keepall hold 6; tfuse; fit; zzz;" </dev/null 2>/dev/null | awk "$check")"
done
echo "extended sectors $("$ZEM" bground "log stdout; xlinks=3; vodu=3; proc _directional.dat;
    $symmetric xvodu =; xvodu [ 1 2 4 5 6 9; xvodu / 1 10 11; rseed 1; mult=wagner rep 2 hold 1;
    sectsch: minsize 5 maxsize 10 noglobal; sectsch; fit; sectsch=xss; fit; xmult; fit; zzz;" \
    </dev/null 2>/dev/null | awk -v show=1 "$check")"
# A dependent (4) that varies only by a state of one taxon, which a search's packing sets
# aside as uninformative: with costs of invariant dependents ignored ("xlinks @-") it is still
# variable, so its steps count in the search as in rescoring; with unique states left out of
# the enumeration ("xlinks @1", "@2") the combination of that taxon comes back with it, in the
# search's packing too, which refused the taxon as breaking the rules. Under equal and
# implied weights.
inv="xread 5 8 a 0--00 b 0--00 c 10010 d 10010 e 11100 f 11100 g 11000 h 10101;
    xlinks 0:0 < 1 - > < 2 - >; xlinks 3:1 < 4 0 1 >;"
for opt in @- @1 @2; do
    echo "unique state $opt $("$ZEM" bground "log stdout; xlinks=3; $inv xlinks $opt; rseed 1;
        mult=rep 3; length; bbreak=tbr; length; zzz;" </dev/null 2>/dev/null | awk "$check")"
    echo "unique state $opt implied $("$ZEM" bground "log stdout; xlinks=3; $inv xlinks $opt;
        vodu=3; rseed 1; mult=rep 3; fit; bbreak=tbr; fit; zzz;" </dev/null 2>/dev/null |
        awk "$check")"
done
