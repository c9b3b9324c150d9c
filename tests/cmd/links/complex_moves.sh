# Suboptimal trees and perturbations with complexes of linked characters: on the 24 taxa of
# the links fixture with eight directional complexes, "bbreak" keeping trees within an
# absolute and a relative limit (equal and implied weights, with and without exact tracking
# of the indirect costs, "costs &"), then "drift" and "ratchet". Every tree a command keeps
# scores, by "length" or "fit", within the range it reported, the best of them at its lower
# end; the number of trees kept shows the relative limit at work (a tighter limit keeps
# fewer). Under equal weights the limits apply from the best trees: a swap from a worse tree
# keeps every better and every equal tree it meets (relative difference 0 or below), which
# fills the buffer before any worse move is tried. Then the same limits with complexes whose costs do not depend on the root, and tree
# fusing with random rootings of the trees, which such complexes allow and directional ones
# refuse.
export LC_ALL=C
check='
/^Best score \(/ || /^Saved [0-9]+ trees of score / || / trees retained, best score / {
    r = $0; sub(/^.*(: | score )/, "", r); sub(/\. .*$/, "", r); sub(/\.$/, "", r)
    lo = r; hi = r; i = index(r, "-")
    if (i) { lo = substr(r, 1, i - 1); hi = substr(r, i + 1) }
    want = 1; rows = 0; least = ""; n = 0; next
}
want && /^(Tree lengths|Adjusted homoplasy)/ { head = 1; next }
head && NF { head = 0; next }
want && /^ *[0-9]+ +[0-9]/ {
    ++rows
    for (i = 2; i <= NF; ++i) {
        ++n
        if ($i + 0 < lo - 1e-5 || $i + 0 > hi + 1e-5) bad = bad " " lo "-" hi "/" $i
        if (least == "" || $i + 0 < least + 0) least = $i
    }
    next
}
want && rows && /^ *$/ {
    if (least + 0 != lo + 0) bad = bad " least " least " best " lo
    out = out " " n; want = 0
}
END { print (bad == "" && out != "" ? "ok" : "differs:" bad) " (trees" out ")" }'
cp "$CMD_TESTS/links/_directional.dat" .
links='xlinks 0:0 < 1 - > < 2 - >; xlinks 3:0 < 4 - > < 5 - >; xlinks 6:0 < 7 - > < 8 - >;
    xlinks 9:0 < 10 - > < 11 - >; xlinks 12:0 < 13 - > < 14 - >; xlinks 15:0 < 16 - > < 17 - >;
    xlinks 18:0 < 19 - > < 20 - >; xlinks 21:0 < 22 - > < 23 - >;'
for track in "" "costs &;"; do
    echo "implied${track:+ tracked} $("$ZEM" bground "log stdout; xlinks=3; proc _directional.dat;
        $links vodu=3; $track rseed 1; mult=rep 2; hold 300; subopt 0.15x0.05; bbreak; fit;
        subopt 0.15x0.2; bbreak; fit; subopt 0.15x1; bbreak; fit; zzz;" \
        </dev/null 2>/dev/null | awk "$check")"
    echo "equal${track:+ tracked} $("$ZEM" bground "log stdout; xlinks=3; proc _directional.dat;
        $links $track rseed 1; mult=rep 2 hold 1; hold 300; subopt 0; bbreak; subopt 2x0.2;
        bbreak; length; subopt 2x1; bbreak; length; zzz;" \
        </dev/null 2>/dev/null | awk "$check")"
done
echo "perturbations $("$ZEM" bground "log stdout; xlinks=3; proc _directional.dat; $links
    rseed 1; mult=wagner rep 1 hold 1; drift=iter 4; length; ratchet=iter 4; length;
    hold 20; subopt 1x0.5; drift=iter 3; length; vodu=3; subopt 0; hold 1;
    mult=wagner rep 1; drift=iter 4; fit; ratchet=iter 4; fit; zzz;" \
    </dev/null 2>/dev/null | awk "$check")"
echo "symmetric $("$ZEM" bground "log stdout; xlinks=3; proc _directional.dat; xlinks 1:1 <+2 2 0 >;
    xlinks 4:1 <+2 5 0 >; xlinks 7:1 <+2 8 0 >; xlinks 10:1 <+2 11 0 >; xlinks 13:1 <+2 14 0 >;
    rseed 1; mult=rep 2 hold 1; hold 300; subopt 0; bbreak; subopt 2x0.05; bbreak; length;
    subopt 2x0.2; bbreak; length; subopt 2x1; bbreak; length; vodu=3; subopt 0; mult=rep 2 hold 1; hold 300; subopt 0.15x0.1; bbreak; fit;
    subopt 0.15x1; bbreak; fit; zzz;" \
    </dev/null 2>/dev/null | awk "$check")"
echo "fusing rerooted $("$ZEM" bground "log stdout; xlinks=3; proc _directional.dat;
    xlinks 1:1 <+2 2 0 >; xlinks 4:1 <+2 5 0 >; xlinks 7:1 <+2 8 0 >; rseed 2;
    mult=rep 4 hold 4 keepall; tfuse: xroot 3 nokeepall; tfuse; length; vodu=3;
    mult=rep 4 hold 4 keepall; tfuse; fit; zzz;" </dev/null 2>/dev/null | awk "$check")"
"$ZEM" bground "log stdout; xlinks=3; proc _directional.dat; xlinks 0:0 < 1 - > < 2 - >; rseed 1;
    mult=rep 2 hold 2 keepall; tfuse: xroot 2; tfuse; zzz;" </dev/null 2>/dev/null | grep '^Sorry'
