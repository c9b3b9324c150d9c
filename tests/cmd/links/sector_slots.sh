# Sectors whose fields keep fewer states than in the whole data, beside a complex of linked
# characters: the members stay out of the packed blocks, so the whole data are only their
# three-state characters (a 4-bit block), and a sector where two states are left of them packs
# them as binary fields. Each sector kind runs through, and the score it reports is the length
# of the best tree it stored when scored again.
#  - 14 taxa, a directional complex (state 0 of character 0 makes character 1 inapplicable):
#    random sectors;
#  - 24 taxa, a complex of costs that do not depend on the root: random sectors, exclusive
#    sectors in two and in three chunks, and the group of a tree constraint as a sector (whose
#    fields keep their three states here).
export LC_ALL=C
cp "$CMD_TESTS/links/_sector_slots14.dat" "$CMD_TESTS/links/_sector_slots24.dat" .
check='
/Increase slack/ { print "slack error"; failed = 1 }
/^Sectorial search .*best score: / { want = $NF; sub(/\.$/, "", want); next }
/^Tree lengths/ && want != "" { table = 1; next }
# Every row of the table (the header row of column numbers starts further right).
table && /^ *[0-9]+( +[0-9.]+)+ *$/ && !/^          / {
    for (i = 2; i <= NF; ++i) if (m == "" || $i + 0 < m + 0) m = $i
}
END {
    if (m != "") print (m + 0 == want + 0 ? "ok " want : "differs: reported " want ", stored " m)
    else if (!failed) print "no sectorial search"
}'
run() {
    echo "$1: $("$ZEM" bground "log stdout; xlinks=3; $2 length; zzz;" </dev/null 2>/dev/null |
        awk "$check")"
}
run "directional rss" "proc _sector_slots14.dat; xlinks 0:0 < 1 - >; rseed 1; mult=rep 2;
    sectsch: minsize 5 maxsize 7 noglobal; sectsch = rss;"
for kind in rss "xss 2-2+1-1" "xss 3-3+1-1"; do
    run "$kind" "proc _sector_slots24.dat; xlinks 0:1 <+2 1 0 >; rseed 1; mult=rep 2;
        sectsch: minsize 5 maxsize 12 noglobal; sectsch = $kind;"
done
run css "proc _sector_slots24.dat; xlinks 0:1 <+2 1 0 >;
    force = (0 2 4 6 8 10 12 14 16 18 20 21 22 23 (1 3 5 7 9 11 13 15 17 19)); constrain =;
    rseed 1; mult=rep 1 hold 1; sectsch: minfork 5; sectsch = css;"
