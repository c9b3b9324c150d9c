# The merging of differing cells (_dc_cell_a.dat, _dc_cell_b.dat: four shared taxa, one taxon
# unique to each version): the preset answers (the first version's states; missing entries
# treated as other scores); missing entries left missing ("m n") or filled from the observed
# entry ("m y"); the second version's states ("d n"); both state sets ("d b": a missing entry
# against an observed one stays missing); the answers replayed from a decisions file ("a" to
# the first difference of a character keeps the first version's cells for the rest of that
# character only; "r" takes the second version's for the rest of it); taxon by taxon ("*").
# Each run shows the report, the counters and the combined matrix; the taxon of either
# version only keeps its states without a question, whatever the missing-entry preset.
# Identical files: no report, no differences, one column each.
export LC_ALL=C
printf '\001\001yyiyy\000yy\000_dc_cell_a.dat\n_dc_cell_b.dat\n@arnb' >answers.txt
for codes in "" "(m n)" "(m y)" "(d n)" "(d b)" "(d? <answers.txt)" "* (d n)"; do
    echo "=== dcomp $codes"
    rm -f out.dat
    "$ZEM" bground "log stdout; macro=; var: x;
        dcomp $codes out.dat _dc_cell_a.dat _dc_cell_b.dat;
        set x dcomp[data] ; quote data 'x'; set x dcomp[missing+] ; quote missing+ 'x';
        set x dcomp[missing-] ; quote missing- 'x'; set x dcomp[missing] ; quote missing 'x';
        set x dcomp[scoradd] ; quote scoradd 'x'; set x dcomp[scordel] ; quote scordel 'x';
        zzz;" </dev/null 2>/dev/null | tr -d '\r' |
        sed -n 's/ *$//; /^Differences in matrix cells/,/^Final combined/p; /^data /,$p'
    echo "--- out.dat"
    sed -n '/^&\[num\]/,/^;/p' out.dat
done
echo "=== identical files"
"$ZEM" bground "log stdout; dcomp out.dat _dc_cell_a.dat _dc_cell_a.dat; zzz;" </dev/null 2>&1 |
    tr -d '\r' | sed -n 's/ *$//; /^Final combined/,$p'
sed -n '/^&\[num\]/,/^;/p' out.dat
