# The reports of "lmark" hold the landmark scores that expressions give: the map's value of
# every tree is lmscore[T], each title of "lscores" carries lmscore[T C] and each of its
# entries is lmscore[T C L]; under equal weights and under implied weighting, in 2-D (two
# configurations, one with a missing point, and a discrete character the map skips) and in
# 3-D (a small matrix with a missing point, and the nine macaques). The tables are printed to
# 10 decimals and compared at 1e-9; each session prints one line per report. Then weighting
# sets of landmark characters and characters of constant weight (one point of weight 2), the
# discrete character inactive: lmscore[T] is the score of the tree, "score[T]", also before
# any other score was asked for, and the best score of a search is the lmscore of the tree it
# found; the titles of "lscores" (each character's share of its set's fit, or its constant
# weight) add up to lmscore[T], and each table's entries to its title.
export LC_ALL=C
# session FIXTURE WEIGHTING TREES "CHAR:POINTS ...": the reports, then the expressions.
session() {
    local fix=$1 wt=$2 trees=$3 chars=$4 cmds="" t cp c p l
    for ((t = 0; t < trees; t++)); do
        cmds+="set x lmscore[$t]; quote SCORE $t 'x';"$'\n'
        for cp in $chars; do
            c=${cp%:*} p=${cp#*:}
            cmds+="set x lmscore[$t $c]; quote CHAR $t $c 'x';"$'\n'
            for ((l = 0; l < p; l++)); do
                cmds+="set x lmscore[$t $c $l]; quote POINT $t $c $l 'x';"$'\n'
            done
        done
    done
    printf '%s\n' "macro=; macfloat 10; tables /10; var: x; $wt" "lmark map;" "lmark lscores;" \
        "$cmds" >case.run
    "$ZEM" bground "log stdout; proc $fix; proc case.run; zzz;" </dev/null | tr -d '\r' |
        awk -v what="$fix ${wt:-equal weights}" '
        function near(a, b) { d = a - b; if (d < 0) d = -d; s = a < 0 ? -a : a; return d <= 1e-9 * (1 + s) }
        /^Score for / { mode = "map"; next }
        /^Tree [0-9]+, ch\. [0-9]+/ { mode = "ls"; split($0, w, /[ ,(]+/); t = w[2]; c = w[4]
                                     title[t " " c] = w[6] + 0; next }
        /^ *$/ || /^[A-Z]/ { if (!/^(SCORE|CHAR|POINT) /) next }
        /^(SCORE|CHAR|POINT) / { v = $NF; $NF = ""; key = $0; sub(/ +$/, "", key); expr[key] = v; next }
        mode != "" && /^ +[0-9]+ +(-?[0-9]+\.[0-9]|--)/ {
            for (i = 2; i <= NF; i++) {
                k = $1 + i - 2
                if (mode == "map") map[k] = $i
                else if ($i != "--") ls[t " " c " " k] = $i
            }
        }
        END {
            n = bad = 0
            for (k in map) { n++; if (!near(map[k], expr["SCORE " k])) { bad++; print "map, tree " k ": " map[k] " but lmscore " expr["SCORE " k] } }
            printf "%s: map of %i trees %s\n", what, n, bad ? "DIFFERS" : "agrees with lmscore[T]"
            n = bad = 0
            for (k in title) { n++; d = title[k] - expr["CHAR " k]; if (d > 1e-6 || d < -1e-6) { bad++; print "title " k ": " title[k] " but lmscore " expr["CHAR " k] } }
            printf "%s: %i lscores titles %s\n", what, n, bad ? "DIFFER" : "agree with lmscore[T C]"
            n = bad = 0
            for (k in ls) { n++; if (!near(ls[k], expr["POINT " k])) { bad++; print "lscores " k ": " ls[k] " but lmscore " expr["POINT " k] } }
            printf "%s: %i lscores entries %s\n", what, n, bad ? "DIFFER" : "agree with lmscore[T C L]"
        }'
}
for wt in "" "vodu=;"; do
    session _lm2d.dat "$wt" 2 "0:3 1:2"
    session _lm3d.dat "$wt" 1 "0:2"
    session _lmtree3d.dat "$wt" 1 "0:7"
done
# sets FIXTURE SETS TREES CHARS [SEARCH]: the weighting sets of landmark characters.
sets() {
    local fix=$1 defs=$2 trees=$3 chars=$4 search=${5:-} cmds="" t
    for ((t = 0; t < trees; t++)); do
        cmds+="set x lmscore[$t]; quote SCORE $t 'x'; set x score[$t]; quote TOTAL $t 'x';"$'\n'
    done
    printf '%s\n' "ccode ] $chars; macro=; macfloat 10; tables /10; var: x; $defs xvodu =;" \
        "$cmds" "lmark lscores;" "${search:+hold 100; mult; set x lmscore[0]; quote FOUND 0 'x';}" >case.run
    "$ZEM" bground "log stdout; vodu=; proc $fix; proc case.run; zzz;" </dev/null | tr -d '\r' |
        awk -v what="$fix, sets $defs" '
        function near(a, b, e) { d = a - b; if (d < 0) d = -d; s = a < 0 ? -a : a; return d <= e * (1 + s) }
        /^Tree [0-9]+, ch\. [0-9]+/ { split($0, w, /[ ,(]+/); t = w[2]; c = w[4]; title[t " " c] = w[6] + 0
                                     titles[t] += w[6]; inls = 1; next }
        /^(SCORE|TOTAL|FOUND) / { v[$1 " " $2] = $NF; next }
        /^Best score \(/ { best = $4; sub(/\.$/, "", best) }
        inls && /^ +[0-9]+ +(-?[0-9]+\.[0-9]|--)/ { for (i = 2; i <= NF; i++) sum[t " " c] += $i }
        END {
            n = bad = 0
            for (k in titles) { n++; if (!near(v["SCORE " k], v["TOTAL " k], 1e-9) || !near(titles[k], v["SCORE " k], 1e-5)) {
                bad++; print "tree " k ": lmscore " v["SCORE " k] ", score " v["TOTAL " k] ", titles " titles[k] } }
            printf "%s: lmscore[T] of %i trees %s\n", what, n, bad ? "DIFFERS" : "is score[T] and the sum of the lscores titles"
            n = bad = 0
            for (k in title) { n++; if (!near(sum[k], title[k], 1e-5)) { bad++; print "lscores " k ": entries " sum[k] ", title " title[k] } }
            printf "%s: %i lscores tables %s\n", what, n, bad ? "DIFFER" : "add up to their titles"
            if (best != "")
                printf "%s: the search %s\n", what, near(best, v["FOUND 0"], 1e-5) ? "found the lmscore of its tree" : "DIFFERS: " best " but lmscore " v["FOUND 0"]
        }'
}
sets _lm2d.dat "xvodu [ 0 1 ;" 2 2 search
sets _lm2d.dat "xvodu [ 0 ; xvodu [ 1 ;" 2 2
sets _lmtree3d.dat "xvodu [ 0 ;" 1 ""
sets _lm2d.dat "xvodu / 2 0 1; lmark wts =2 0/0;" 2 2
