# The number of landmark threads changes nothing but the speed: a search, the scores of its
# tree ("length", "lmark map", "lmark lscores") and the positions that tree gives its internal
# nodes (a TPS export) are the same to the last digit with 2 and 3 workers: on the ape skulls
# (2-D, 12 and 50 of them; under equal and implied weights) and the macaques (3-D), with an
# inactive taxon (alone, where the workers' sums added in another order once broke a tie
# otherwise; and with a landmark of weight 0 and another of factor 2), with cell skipping, on
# two configurations, one with a missing point, in one weighting set (or one in a set and the
# other of constant weight), and with minima above what the trees give, whose warnings come
# in the order of the points. Each line says whether the counts agree; the differences follow
# when they do not. (A serial search may break ties between equal positions otherwise, so it
# is not compared here.)
export LC_ALL=C
data=$CMD_TESTS/../data
session() {  # FIXTURE SETTINGS SEARCH THREADS CONFIGURATIONS-TO-EXPORT [BEFORE-THE-DATA]
    local c export=""
    for c in $5; do export+="export | nodes$c.tps $c 0; "; done
    "$ZEM" bground "log stdout; $6 proc $1; macro=; macfloat 10; var: x; $2 lmark threads $4;
quote GO; rseed 1; $3 set x score[0]; quote SCORE 'x'; set x lmscore[0]; quote LMSCORE 'x';
length; lmark map; lmark lscores; tp 0; $export zzz;" </dev/null |
        sed -n '/^GO/,$p' | grep -v 'nodes[0-9]*\.tps'
    for c in $5; do
        cat nodes$c.tps
        rm -f nodes$c.tps
    done
}
agree() {  # FIXTURE SETTINGS SEARCH CONFIGURATIONS-TO-EXPORT [BEFORE-THE-DATA]
    session "$1" "$2" "$3" 2 "$4" "${5:-}" >two.out
    session "$1" "$2" "$3" 3 "$4" "${5:-}" >three.out
    if cmp -s two.out three.out; then
        echo "${1##*/} [$5$2]: 2 and 3 workers agree ($(grep -c . two.out) lines)"
    else
        echo "${1##*/} [$5$2]: 2 and 3 workers DIFFER"
        diff two.out three.out | head -20
    fi
}
search="mult=rep 2 hold 4;"
agree "$data/lm_apes12.dat" "" "$search" 0
agree "$data/lm_apes12.dat" "vodu=;" "$search" 0
agree "$data/lm_apes12.dat" "lmark usmin =5000 0/0 =5000 0/1 =5000 0/3 =5000 0/5;" \
    "mult=rep 1 hold 1;" 0 "vodu=;"
agree "$data/lm_apes50.dat" "" "mult=wagner replications 1;" 0
agree "$data/lm_macaques9.dat" "taxcode - 3;" "$search" 0
agree "$data/lm_macaques9.dat" "taxcode - 3; lmark wts =0 0/2; lmark factors =2 0/1;" "$search" 0
agree "$data/lm_macaques9.dat" "lmark skip;" "$search" 0
agree _lm2d.dat "ccode ] 2; xvodu [ 0 1 ; xvodu =;" "$search" "0 1" "vodu=;"
agree _lm2d.dat "ccode ] 2; xvodu / 2 1; xvodu [ 0 ; xvodu =;" "$search" "0 1" "vodu=;"
