# The report of cell-scoring differences (">"): per matched character and per shared taxon,
# and the closest matches between the taxa that only one version has. With exact names ("!")
# the misspelt taxon of the second version is unmatched, and it and its first-version
# spelling are each other's closest match (a starred entry). The report, once asked for, is
# printed by the later comparisons of the session too; continuous and landmark characters
# never appear in it. Without ">" in a fresh session nothing of it is printed.
export LC_ALL=C
report() { tr -d '\r' | sed -n 's/ *$//; /^Number of cell-scoring/,/^Character-state settings\|^Differences in matrix\|^Final combined/p'; }
echo "=== dcomp > ! ... then dcomp ... in the same session"
"$ZEM" bground "log stdout; dcomp > ! out.dat _dc_new.dat _dc_old.dat; quote ==again;
    dcomp out.dat _dc_qa.dat _dc_qb.dat; zzz;" </dev/null 2>&1 | report
echo "=== dcomp without >"
"$ZEM" bground "log stdout; dcomp ! out.dat _dc_new.dat _dc_old.dat; zzz;" </dev/null 2>&1 | report
