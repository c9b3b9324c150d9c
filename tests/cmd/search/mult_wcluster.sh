# Wagner trees with node clusters ("wcluster"). On the 500 taxa of the bundled matrix: trees
# built with clusters from the 20th taxon on (their lengths, and the settings report), the same
# seed giving the same trees in a fresh run, the plain build with the same seed giving other
# trees, and clusters from as many taxa as there are giving the plain build's trees. On 35
# taxa: clusters from the start ("wcluster 3") under a positive and a negative group, with
# Wagner trees only and with TBR, every tree kept fulfilling both groups.
export LC_ALL=C
zilla="$CMD_TESTS/../../examples/zilla.dat"
build() {
    printf 'proc %s;\nrseed 5;\nmult=wagner replications 4 keepall %s;\n' "$zilla" "$1" >case.run
    printf 'tsave *%s; save; tsave/;\n' "$2" >>case.run
    [ -n "$3" ] && printf 'mult:;\nlength;\n' >>case.run
    "$ZEM" bground "log stdout; proc case.run; zzz;" </dev/null | tail -n +7 | grep -v '^ *$'
    echo "status ${PIPESTATUS[0]}"
}
echo "=== wcluster 20"
build "wcluster 20" first.tre show
build "wcluster 20" second.tre >/dev/null
build "nowcluster" plain.tre >/dev/null
build "wcluster 500" all.tre >/dev/null
cmp -s first.tre second.tre && echo "seed 5 twice: same trees" || echo "seed 5 twice: different trees"
cmp -s first.tre plain.tre && echo "plain build: same trees" || echo "plain build: other trees"
cmp -s all.tre plain.tre && echo "wcluster 500: the plain build's trees" ||
    echo "wcluster 500: not the plain build's trees"
echo "=== wcluster 3 under constraints"
cat >case.run <<'RUN'
proc _aria2015.nex;
taxname=;
rseed 3;
force +[Yohoia Naraoia Agnostus] -[Leanchoilia_superlata Leanchoilia_persephone];
constrain=;
mult=wagner replications 6 keepall wcluster 3;
mono -;
keep 0;
mult=tbr replications 3 hold 5;
mono -;
RUN
"$ZEM" bground "log stdout; proc case.run; zzz;" </dev/null | tail -n +7 | grep -v '^ *$'
echo "status ${PIPESTATUS[0]}"
