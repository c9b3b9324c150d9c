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
# All in one session: the arena is made large enough once for every comparison of it.
text="log stdout; macro=; var: x; mxram 425;"
for codes in "" "(m n)" "(m y)" "(d n)" "(d b)" "(d? <answers.txt)" "* (d n)"; do
    text="$text quote ===== dcomp $codes; dcomp $codes out.dat _dc_cell_a.dat _dc_cell_b.dat;
        set x dcomp[data] ; quote data 'x'; set x dcomp[missing+] ; quote missing+ 'x';
        set x dcomp[missing-] ; quote missing- 'x'; set x dcomp[missing] ; quote missing 'x';
        set x dcomp[scoradd] ; quote scoradd 'x'; set x dcomp[scordel] ; quote scordel 'x';
        xread *;"
done
text="$text quote ===== identical files; dcomp out.dat _dc_cell_a.dat _dc_cell_a.dat; xread *;"
"$ZEM" bground "$text zzz;" </dev/null 2>/dev/null | tr -d '\r' |
    sed -n 's/ *$//; /^=====/p; /^Differences in matrix cells/,/^Final combined/p;
        /^No differences/p; /^data \|^missing\|^scor/p; /^&\[num\]/p; /^t[1-4AB]   /p'
