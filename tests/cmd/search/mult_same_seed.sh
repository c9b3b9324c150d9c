# The same seed gives the same trees in a fresh run: two runs of "mult=wagner" with seed 3 save
# identical tree files, and a run with seed 4 saves other trees.
export LC_ALL=C
search() {
    printf 'proc _mult_mites.nex;\nrseed %s;\nmult=wagner replications 20 keepall;\n' "$1" >case.run
    printf 'tsave *%s; save; tsave/;\n' "$2" >>case.run
    "$ZEM" bground "log stdout; proc case.run; zzz;" </dev/null | grep -E '^(Completed|Best)'
    echo "status ${PIPESTATUS[0]}"
}
search 3 first.tre
search 3 second.tre
search 4 third.tre
cmp -s first.tre second.tre && echo "seed 3 twice: same trees" || echo "seed 3 twice: different trees"
cmp -s first.tre third.tre && echo "seeds 3 and 4: same trees" || echo "seeds 3 and 4: different trees"
grep -c '^(' first.tre
