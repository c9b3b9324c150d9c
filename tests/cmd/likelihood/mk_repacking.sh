# Under empirical priors every Mk calculator packs the data again, and with links enabled it does
# so while no complex is defined: the packing gives back all the arena taken since the last one.
# Plan:
# - "mkmap" with each character's own length ("\") computes "implik" after reading its options:
#   with links enabled (and no complex) its maps are those of a run without links, and under
#   empirical priors, common or per character, those of equal priors (on a matrix whose every
#   state is in half of the taxa, so that the empirical priors are the equal ones); the
#   joint mapping of a complex with "\" runs under empirical priors as well, and under any
#   priors maps with the complex's own length from "implik" (the shortest and longest length of
#   "implik" on the complex alone), not with its share of the complex's likelihood;
# - "scores &" and "scores |" under empirical priors list, tree by tree, the values that "mklik"
#   and "implik" give one tree at a time.
export LC_ALL=C
mkmap() {
    "$ZEM" bground "log stdout; $1 proc _balanced.dat; $2 mkmap \\ 0 0 1; mkmap =0.5 \\ 0 2;
        zzz;" </dev/null 2>&1 | sed -n '/^Mapping/,$p'
    echo "status ${PIPESTATUS[0]}"
}
mkmap "" "" >plain.tmp
cat plain.tmp
echo "=== links enabled"
mkmap "xlinks=3;" "" | diff plain.tmp - && echo "the same maps"
# under priors "implik" gives its lengths on the scale of the common space (the titles)
grep -v '^Mapping' plain.tmp >untitled.tmp
for priors in empirical individual; do
    echo "=== $priors priors"
    mkmap "" "lset sprior $priors;" >priors.tmp
    grep '^Mapping' priors.tmp
    grep -v '^Mapping' priors.tmp | diff untitled.tmp - && echo "the same maps"
done
rm -f plain.tmp untitled.tmp priors.tmp
for priors in equal empirical; do
    echo "=== joint, $priors priors"
    "$ZEM" bground "log stdout; xlinks=3; proc _free_complex.dat; xlinks 0:1 < 1 0 1 2 >;
        tread ((t0 t5) ((t1 t6) ((t2 (t4 t7)) (t3 t8))));
        lset sprior $priors noxbuffer; macro=; var: x; set x implik[0];
        set x regalfa; quote shortest 'x'; set x regbeta; quote longest 'x';
        mkmap \\ 0 & 0 2 & 1 2; zzz;" </dev/null 2>&1 | sed -n '/^shortest/,$p'
    echo "status ${PIPESTATUS[0]}"
done
echo "=== scores, empirical priors"
"$ZEM" bground "log stdout; proc _mk.dat; tread (A (C (B (D (E (F (G (H (I J)))))))))
    * (A (B (C (D (E (F (G (I (H J)))))))));
    lset sprior empirical; macro=; var: x; report-;
    loop 0 2 rseed 1; set x mklik[#1]; quote mklik #1: 'x'; stop
    loop 0 2 set x implik[#1]; quote implik #1: 'x'; stop
    report=; rseed 1; scores &; scores |; zzz;" </dev/null 2>&1 | sed -n '/^mklik 0/,$p'
echo "status ${PIPESTATUS[0]}"
