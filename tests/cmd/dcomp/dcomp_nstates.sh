# "dcomp" of data files that say only with their own "nstates" what their matrices hold:
# nucleotides (one cell differs between the versions) and continuous values (one value
# differs). Each pair is compared and combined; the combined matrix keeps the kind of data.
# Gaps read as a state by both files stay a state in the combined matrix; the setting ends
# with the run. Then a comparison cut short in its second file, after the first file set
# nucleotides: a plain matrix typed next is read as numbers again.
export LC_ALL=C
dnanames='cnames {0 s0 A C G T gap; {1 s1 A C G T gap; {2 s2 A C G T gap; {3 s3 A C G T gap;;'
printf 'nstates dna;\nxread\n4 4\nalpha ACGT\nbeta ACGA\ngamma TCGT\ndelta TTGT\n;\n%s\nproc/;\n' "$dnanames" >dna_new.dat
printf 'nstates dna;\nxread\n4 4\nalpha ACGT\nbeta ACGG\ngamma TCGT\ndelta TTGT\n;\n%s\nproc/;\n' "$dnanames" >dna_old.dat
printf 'nstates cont;\nxread\n2 4\nalpha 1.5 2\nbeta 0.5 3\ngamma 1 1\ndelta 2 2.5\n;\ncnames {0 length; {1 width;;\nproc/;\n' >cont_new.dat
printf 'nstates cont;\nxread\n2 4\nalpha 1.5 2\nbeta 0.5 3\ngamma 1 4\ndelta 2 2.5\n;\ncnames {0 length; {1 width;;\nproc/;\n' >cont_old.dat
printf 'nstates dna;\nnstates gaps;\nxread\n4 4\nalpha AC-T\nbeta ACGA\ngamma TCGT\ndelta TTGT\n;\n%s\nproc/;\n' "$dnanames" >gaps_new.dat
printf 'nstates dna;\nnstates gaps;\nxread\n4 4\nalpha AC-T\nbeta ACGG\ngamma TCGT\ndelta TTGT\n;\n%s\nproc/;\n' "$dnanames" >gaps_old.dat
printf 'xread\n2 4\nalpha 01\nbeta 10\ngamma 11\ndelta 00\n;\n' >noend.dat
for kind in dna cont; do
    echo "===== $kind"
    "$ZEM" bground "log stdout; dcomp out.dat ${kind}_new.dat ${kind}_old.dat; xread *; zzz;" \
        </dev/null 2>&1 | tr -d '\r' |
        sed -n 's/ *$//; /^Final combined/,/^Saved image/p; /^&\[/,/^delta/p'
done
echo "===== gaps a state in both files; afterwards read as missing again"
"$ZEM" bground "log stdout; dcomp out.dat gaps_new.dat gaps_old.dat; xread *;
    xread 2 4 a A- b AC c AG d -T; xread *; zzz;" </dev/null 2>&1 | tr -d '\r' |
    sed -n 's/ *$//; /^Stats/p; /^&\[dna gaps/,/^delta/p; /^&\[dna\]/,/^d  /p'
echo "===== cut short"
echo "xread 2 4 a 01 b 12 c 00 d 11; xread *;" |
    "$ZEM" "log stdout; dcomp out.dat dna_new.dat noend.dat;" 2>&1 | tr -d '\r' |
    sed -n 's/ *$//; /^Unexpected EOF/p; /^&\[/,$p'
