# The reports defined for landmark characters and sets of ambiguous homology, on three small
# fixtures, against values worked out by hand: per-character scores and homoplasy ("cscores",
# "chomo"), Bremer supports (absolute, relative and combined, through "bremlist", and drawn by
# "bsupport"), branch lengths and collapse costs ("blength"), and the score names of the macro
# language and of C-scripts. Each row: fixture, case, the values ZEM gives, those worked out
# by hand, and "ok" when they agree within 1e-5.
#
# landmark (_cond_landmark.dat): two configurations of one point; in each the point of t0 and
#   t1 lies at 0, that of t2, t3, t4 at 10 on a line (factor 1/10, least length 10).
#   Tree 0 (t0 (t1 (t2 (t3 t4)))) needs 10 in each (score 2 x 10/10 = 2), tree 1
#   (t0 (t2 (t1 (t3 t4)))) 20 (score 4). Homoplasy: 20 - 10 per configuration. Only the branch
#   above (t2 t3 t4) (node 7) carries a move, of 10 in each configuration: minimum length
#   2 x 10/10 = 2; under implied weighting (k 3, x = 0 on tree 0) collapsing it costs
#   2 x 10/13. Tree 1 has x = 10 in each: fit 2 x 10/13. Temporary collapsing drops the group
#   (t3 t4) of tree 0 (no move on its branch); (t1 t2 t3 t4), in both trees, shows the largest
#   difference (2, or 100); tree 1 lacks (t2 t3 t4): absolute support 4 - 2 = 2; relative:
#   both configurations worse by 1.0 (F 2, Cn 0): 100; combined with "&": 100 x 0.64^(1/2) =
#   80; with "|": 100 x (1 - 0.36^2) = 87.04.
# mixed (_cond_mixed.dat): one such point (t0, t1 at 0; t2, t3 at 10) and two discrete
#   characters (0011, 0110). Tree 0 ((t0 t1)(t2 t3)): 10, 1, 2 (score 1 + 1 + 2 = 4); tree 1
#   ((t0 t2)(t1 t3)): 20, 2, 2 (6); tree 2 ((t0 t3)(t1 t2)): 20, 2, 1 (5). Homoplasy 0/10/10,
#   0/1/1, 1/1/0. Both groups of tree 0 are lost on trees 1 and 2: absolute support 1 (tree 2);
#   relative: tree 1 (+1.0, +1, 0) 100, tree 2 (+1.0, +1, -1: F 2, Cn 1) 50, so 50; combined
#   (tree 2 alone within A = 1): 100 x 0.5 x 0.64 = 32 with "&" and with "|". Implied weighting
#   (k 3) on tree 2: 10/13 + 1/4 + 0.
# ambiguous homology (_cond_ambaln.dat): character 2 (t2 1, t3 0) is aligned with character 0
#   or 1 ("xlinks =="), all costs 1. Tree 0 (t0 (t1 (t2 (t3 t4)))): root (0,0) -> (1,0) 1 (to
#   char. 0), -> t1 (1,1) 1 (char. 1), -> t2 aligned with 0 in state 1: 1 for the homology
#   (char. 2) and 1 for the part 1 left out (char. 1), -> t3 aligned with 1 in state 0: 1 for
#   the part 0 left out (char. 0) and 1 for the homology (char. 2): 6, members 2 2 2; minimum
#   lengths of the branches above t1, t2, t3 and node 6: 1, 2, 2, 1. Tree 1 (t0 (t1 (t4 (t3
#   t2)))): 1 + 1 + (1,0) -> aligned with 0 in state 1: 2 (chars. 2 and 1), -> t3 state 0: 1
#   (char. 0): 5, members 2 2 1. The least length is 4 (the base characters 1 + 1, the later
#   part homologized 1 and one base part left out 1), so the homoplasy is 2 and 1. The group
#   (t2 t3) of tree 1 is lost on tree 0: absolute support 1, relative 100 (F 1 on char. 2),
#   combined 64 both ways; the group of all but t0, in both trees, shows the largest difference
#   (1, or 100). Homoplasy cannot be shared out to characters: "chomo" refuses.
export LC_ALL=C
# A case prints "ROW KEY values" (a "quote" of the macro language or a script's printf); the row
# compares them, in order, with the values worked out by hand.
rows=""
cmds=""
add() {  # add KEY "CASE" "COMMANDS" "HAND"
    rows+="$1"$'\t'"$2"$'\t'"$4"$'\n'
    cmds+="$3"$'\n'
}
session() {  # session FIXTURE SETUP: runs the cases added since the last session
    local out
    out=$("$ZEM" bground "log stdout; macro=; macfloat 6; report-; var: v[20] x; $2 $cmds quit;" </dev/null 2>&1)
    printf '%s\n' "$out" | awk -v fx="$1" -v rows="$rows" '
        BEGIN { n = split(rows, r, "\n")
                for (i = 1; i <= n; i++) if (r[i] != "") {
                    split(r[i], p, "\t"); k++; key[k] = p[1]; name[k] = p[2]; hand[k] = p[3] } }
        /^ROW / { w = $2; $1 = $2 = ""; got[w] = substr($0, 3) }
        END { for (i = 1; i <= k; i++) {
                  v = got[key[i]]
                  if (hand[i] == "") { printf "%-9s %-28s (shown below)\n", fx, name[i]; continue }
                  ok = v != "" && split(v, g, " ") == split(hand[i], h, " ")
                  for (j = 1; ok && j in h; j++) { d = g[j] - h[j]; ok = d <= 1e-5 && d >= -1e-5 }
                  printf "%-9s %-28s %-26s %-26s %s\n", fx, name[i], v, hand[i], ok ? "ok" : "DIFFERS" } }'
    # the refusals, and the labels of the drawings of "bsupport"
    printf '%s\n' "$out" | awk '/^Sorry/ { print "refused: " $0; next }
        /[Bb]remer supports \(/ { on = 1; print; next } on && /^[ |`]/ && !/^ *$/ { print; next }
        { on = 0 }'
    rows="" cmds=""
}
printf "%-9s %-28s %-26s %-26s\n" fixture case ZEM "by hand"

add sc "length[0] length[1]" "set v length[0]; set x length[1]; quote ROW sc 'v' 'x';" "20 40"
add cs "cscores 1" "maketable + v; cscores 1; maketable -; quote ROW cs 'v[0]' 'v[1]';" "2 2"
add ch "chomo 1" "maketable + v; chomo 1; maketable -; quote ROW ch 'v[0]' 'v[1]';" "10 10"
add nm "score[1] homo[1] homo[1 1]" "set v score[1]; set x homo[1]; set v[1] homo[1 1]; quote ROW nm 'v' 'x' 'v[1]';" "4 20 10"
add mn "minsteps minsteps[1]" "set v minsteps; set x minsteps[1]; quote ROW mn 'v' 'x';" "20 10"
add cn "C: score length homo" 'runc !
printf("ROW cn %g %g %g %g\n", score(1), length(1), homo(1), homo(1, 1));
!' "4 40 20 10"
add bl "blength 0: nodes 6 7 8" "maketable + v; blength 0; maketable -; quote ROW bl 'v[6]' 'v[7]' 'v[8]';" "0 2 0"
add ba "bremlist: nodes 6 7" "set v bremlist; quote ROW ba 'v[6]' 'v[7]';" "2 2"
add br "bremlist [" "set v bremlist [; quote ROW br 'v[6]' 'v[7]';" "100 100"
add bc "bremlist &, | (node 7)" "set v bremlist &; set x 'v[7]'; set v bremlist |; quote ROW bc 'x' 'v[7]';" "80 87.04"
add bs "bsupport" "bsupport; bsupport [; bsupport &; bsupport |;" ""
add co "k 3: blength / 0: 6 7 8" "vodu = 3; maketable + v; blength / 0; maketable -; quote ROW co 'v[0]' 'v[1]' 'v[2]';" "0 1.538462 0"
add fi "k 3: fit[1] fit[1 0]" "set v fit[1]; set x fit[1 0]; quote ROW fi 'v' 'x';" "1.538462 0.769231"
add fc "k 3: C: fit(1) fit(1,0)" 'runc !
printf("ROW fc %g %g\n", fit(1), fit(1, 0));
!' "1.538462 0.769231"
session landmark "proc _cond_landmark.dat;"

add cs "cscores 2" "maketable + v; cscores 2; maketable -; quote ROW cs 'v[0]' 'v[1]' 'v[2]';" "2 2 1"
add c1 "chomo 1" "maketable + v; chomo 1; maketable -; quote ROW c1 'v[0]' 'v[1]' 'v[2]';" "10 1 1"
add c2 "chomo 2" "maketable + v; chomo 2; maketable -; quote ROW c2 'v[0]' 'v[1]' 'v[2]';" "10 1 0"
add nm "score[2] length[2] homo[2]" "set v score[2]; set x length[2]; set v[1] homo[2]; quote ROW nm 'v' 'x' 'v[1]';" "5 23 11"
add cn "C: score length homo" 'runc !
printf("ROW cn %g %g %g %g\n", score(2), length(2), homo(2), homo(2, 0));
!' "5 23 11 10"
add ba "bremlist: nodes 5 6" "set v bremlist; quote ROW ba 'v[5]' 'v[6]';" "1 1"
add br "bremlist [" "set v bremlist [; quote ROW br 'v[5]' 'v[6]';" "50 50"
add bc "bremlist &, |" "set v bremlist &; set x 'v[5]'; set v bremlist |; quote ROW bc 'x' 'v[5]';" "32 32"
add bs "bsupport" "bsupport [; bsupport &;" ""
add fi "k 3: fit[2] fit[2 1]" "vodu = 3; set v fit[2]; set x fit[2 1]; quote ROW fi 'v' 'x';" "1.019231 0.25"
add fc "k 3: cscores 2" "maketable + v; cscores 2; maketable -; quote ROW fc 'v[0]' 'v[1]' 'v[2]';" "0.769231 0.25 0"
session mixed "proc _cond_mixed.dat;"

add sc "length[0] length[1]" "set v length[0]; set x length[1]; quote ROW sc 'v' 'x';" "6 5"
add c0 "cscores 0" "maketable + v; cscores 0; maketable -; quote ROW c0 'v[0]' 'v[1]' 'v[2]';" "2 2 2"
add c1 "cscores 1" "maketable + v; cscores 1; maketable -; quote ROW c1 'v[0]' 'v[1]' 'v[2]';" "2 2 1"
add hm "homo[0] homo[1] minsteps" "set v homo[0]; set x homo[1]; set v[1] minsteps; quote ROW hm 'v' 'x' 'v[1]';" "2 1 4"
add cn "C: length homo minsteps" 'runc !
printf("ROW cn %g %g %g %g\n", length(1), homo(0), homo(1), minsteps(-1));
!' "5 2 1 4"
add bl "blength 0: nodes 1 2 3 6" "maketable + v; blength 0; maketable -; quote ROW bl 'v[1]' 'v[2]' 'v[3]' 'v[6]';" "1 2 2 1"
add ba "bremlist" "set v bremlist; quote ROW ba 'v[6]' 'v[7]';" "1 1"
add br "bremlist [" "set v bremlist [; quote ROW br 'v[6]' 'v[7]';" "100 100"
add bc "bremlist &, |" "set v bremlist &; set x 'v[7]'; set v bremlist |; quote ROW bc 'x' 'v[7]';" "64 64"
add bs "bsupport" "bsupport; bsupport [; bsupport |;" ""
add ch "chomo" "chomo;" ""
session ambiguous "xlinks = 3+; proc _cond_ambaln.dat;"
