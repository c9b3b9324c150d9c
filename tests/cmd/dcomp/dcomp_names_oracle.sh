# The best matches of unmatched taxa, against R: two files of Dikow2009 taxon names that share
# only their first taxon (every similar pair answered "different" with "(tn)"), and the mutual
# best partners computed with adist (tests/oracle/make_dcomp_names_oracle.R).
export LC_ALL=C
o="$CMD_TESTS/../oracle"
cp "$o/dcomp_names_a.dat" "$o/dcomp_names_b.dat" .
"$ZEM" bground "log stdout; dcomp (tn) out.dat dcomp_names_a.dat dcomp_names_b.dat; zzz;" \
    </dev/null 2>/dev/null | awk '/^Best matches for unmatched taxa/ { on = 1; print "" }
        /^(Final combined|Equivalence between characters)/ { on = 0 } on' |
    awk 'NF { while (blank) { print ""; --blank } print; next } { ++blank }' >got.txt
if diff "$o/dcomp_names_best.txt" got.txt; then
    echo "best matches as computed by R: $(grep -c similarity got.txt) pairs"
fi
