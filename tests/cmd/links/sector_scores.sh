# The score a search reports against the trees it stored, with one complex of linked
# characters: a complex whose costs do not depend on the root ("sym") and a directional one
# ("dir") on one 24-taxon matrix, the searches starting from Wagner trees so that sectors are
# accepted. Each case reports the scores of all the trees kept ("length", every row of its
# table):
#  - "sectsch" with random sectors (without and with TBR over the whole tree after a
#    replacement), constrained sectors, exclusive sectors in two and three chunks (refused for
#    the directional complex): the best score reported is the least of the stored trees';
#  - "xmult" with its sectors, the ratchet and drifting: every tree kept has the score reported.
# ("sectsch = track" needs the user's commands for each sector, which complexes refuse.)
export LC_ALL=C
check='
# The last score reported before the table: the best of the sectors (the least of the trees), or
# that of "xmult", the ratchet or drifting (that of every tree).
/^Sectorial search .*best score: / { want = $NF; sub(/\.$/, "", want); least = 1; next }
/^Best score: / { want = $3; sub(/\.$/, "", want); least = 0; next }
/ trees of score / { want = $NF; sub(/\.$/, "", want); least = 0; next }
# A refusal: its message stands four lines above the closing notice.
/SOME ERROR OCCURED/ { e = l4; sub(/ +$/, "", e); print "error: " e; done = 1 }
{ l4 = l3; l3 = l2; l2 = l1; l1 = $0 }
/^Tree lengths/ { table = 1; next }
table && /^ *[0-9]+( +[0-9.]+)+ *$/ && !/^          / {
    for (i = 2; i <= NF; ++i) {
        ++n
        if (m == "" || $i + 0 < m + 0) m = $i
        if (!least && $i + 0 != want + 0) bad = bad " " $i
    }
}
END {
    if (done) exit
    if (want == "" || n == 0) print "no score or no trees"
    else if (m + 0 != want + 0 || bad != "")
        print "differs: reported " want ", stored" (bad != "" ? bad : " " m)
    else print "ok " want " (" n " trees)"
}'
run() {
    echo "$1: $("$ZEM" bground "log stdout; xlinks=3; proc _sector_scores24.dat; $2;
        rseed 1; mult=rep 3 wagner keepall hold 3; $3; length; zzz;" </dev/null 2>/dev/null | awk "$check")"
}
force='force = (0 2 4 6 8 10 12 14 16 18 20 21 22 23 (1 3 5 7 9 11 13 15 17 19)); constrain ='
for complex in "sym:2-2+1-1 3-3+1-1:xlinks 0:1 <+2 1 0 >" "dir:2-2+1-1:xlinks 2:0 < 3 - >"; do
    name=${complex%%:*} chunks=${complex#*:} links=${chunks#*:} chunks=${chunks%%:*}
    run "$name rss" "$links" "sectsch: minsize 5 maxsize 12 noglobal; sectsch = rss"
    run "$name rss, whole-tree TBR" "$links" "sectsch: minsize 5 maxsize 12 global 1; sectsch = rss"
    run "$name css" "$links; $force" "sectsch: minfork 5; sectsch = css"
    for xss in $chunks; do
        run "$name xss $xss" "$links" "sectsch: noglobal; sectsch = xss $xss"
    done
    run "$name xmult" "$links" "xmult = rss css xss fuse 2 drift 2 ratchet 2 replic 3"
    run "$name ratchet" "$links" "ratchet = iter 5"
    run "$name drift" "$links" "drift = iter 5"
done
