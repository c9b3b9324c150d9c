# The trees of the two files of "dcomp" (_dct_new.dat and _dct_old.dat: nine taxa each, cut
# from Loconte1991, one taxon and one character of each file not in the other, a few cells
# changed; one most parsimonious tree in the first file, four in the second): the check of
# lengths (each file's trees are pruned of the taxa that other trees lack, so the second's
# trees differ on their own characters), the characters favoring one file's trees, the groups
# of each consensus missing from the other tagged with their synapomorphies ("<" only in the
# first file, ">" only in the second, "=" both versions), and the "-not-" images (valid XML).
# A file whose trees differ in length on its own characters, and (with "+") trees longer than
# the other file's on their own characters, are warned about.
# With "+" the trees are completed with the other file's taxa before scoring; with "++" they
# are kept so; a name file leaves taxa out of the consensus ("Ascarina" at its end, without a
# line break, is not read). "]" makes no report and no image, "/0" with "<" compares nothing,
# and the name file must hold taxon names exactly. The matrix image rings the critical cells
# (red: by the first file's trees, blue dashed: by the second's) and frames the characters
# that fit one file's trees better (red: the first's). The statistics end with the images
# written: the two "-not-" images with the fit report, not with "<" nor when no trees were
# compared.
export LC_ALL=C
printf 'Annonaceae\nAnnonaceae\nAscarina' >names.txt
printf 'annonaceae\n' >badnames.txt
# The first file with a second, longer tree; and with that tree alone.
sed 's/^(0 (3 (7 (8 (4 (2 (6 (1 5 ))))))))$/& * (0 (1 (2 (3 (4 (5 (6 (7 8))))))))/' _dct_new.dat >twotrees.dat
sed 's/^(0 (3 (7 (8 (4 (2 (6 (1 5 ))))))))$/(0 (1 (2 (3 (4 (5 (6 (7 8))))))))/' _dct_new.dat >comb.dat
# What the tree comparisons print: from the end of the report of unmatched characters to the
# statistics, and the statistics' lines of critical cells.
trees_part() {
    awk '/^(Read from|Characters favoring|Under given weights)/ { on = 1 }
         /^Final combined/ { on = 0 } on; /critical for|evaluated by/
         /^Saved image/ { saved = 1 } saved && !/^(Saved image|    )/ { saved = 0 } saved'
}
run() {
    echo "=== $1"
    rm -f ./*.svg out.dat
    "$ZEM" bground "log stdout; $1 zzz;" </dev/null 2>/dev/null | trees_part
    for f in ./*.svg; do
        [ -e "$f" ] || continue
        if xmllint --noout "$f"; then echo "$f: well formed"; fi
    done
}
run "dcomp out.dat _dct_new.dat _dct_old.dat;"
run "dcomp + out.dat _dct_new.dat _dct_old.dat names.txt;"
run "dcomp out.dat twotrees.dat _dct_old.dat;"
run "dcomp + /0 out.dat comb.dat _dct_old.dat;"
echo "=== dcomp ++, then the trees in memory"
"$ZEM" bground "log stdout; dcomp ++ out.dat _dct_new.dat _dct_old.dat; tp 0 1; zzz;" </dev/null 2>/dev/null |
    sed -n '/^Tree 0:/,$p'
run "dcomp ] out.dat _dct_new.dat _dct_old.dat;"
run "dcomp /0 < out.dat _dct_new.dat _dct_old.dat;"
echo "=== a name file with a misspelt name"
"$ZEM" bground "log stdout; dcomp out.dat _dct_new.dat _dct_old.dat badnames.txt; zzz;" </dev/null 2>&1 |
    grep -E "^Sorry"
echo "status ${PIPESTATUS[0]}"
echo "=== the matrix image: critical cells ringed, characters favoring a file's trees framed"
rm -f ./*.svg
"$ZEM" bground "log stdout; dcomp out.dat _dct_new.dat _dct_old.dat; zzz;" </dev/null >/dev/null 2>&1
grep -E "<ellipse|<rect" matrix_differences.svg
