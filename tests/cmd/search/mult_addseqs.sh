# Wagner trees with chosen addition sequences on 35 taxa: selected sequences with a look-ahead
# of 5 ("sas 5"), informative sequences ("ias"), closest and furthest taxa first ("cas",
# "fas 3"). Each run reports its settings and scores, and the length of its best tree agrees
# with the score; the same seed gives the same trees in a fresh run.
export LC_ALL=C
search() {
    printf 'proc _aria2015.nex;\nrseed %s;\nmult: wagner replications 4 keepall %s;\nmult;\nlength;\n' \
        "$1" "$2" >case.run
    printf 'tsave *%s; save; tsave/;\n' "$3" >>case.run
    "$ZEM" bground "log stdout; proc case.run; zzz;" </dev/null | tail -n +7 | grep -v '^ *$'
    echo "status ${PIPESTATUS[0]}"
}
for opts in "sas 5" "ias" "cas" "fas 3"; do
    echo "=== $opts"
    search 7 "$opts" first.tre
    search 7 "$opts" second.tre >/dev/null
    cmp -s first.tre second.tre && echo "seed 7 twice: same trees" || echo "seed 7 twice: different trees"
done
