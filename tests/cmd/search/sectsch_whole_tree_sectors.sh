# Sectors on data that cannot be reduced (landmark configurations, auto-weighted optimization)
# are searched on the whole tree, with every node outside the sector held by a constraint. Plan:
# under a constraint tree of a group G of more than 9 taxa beside the other taxa unresolved,
# constrained sectors of at most 9 children take only the root group, whose sector holds G as one
# border node; with no TBR over the whole tree ("noglobal"), every group of the tree inside G
# must come out as it went in, while the root group is rearranged (the search improves it). For
# each kind of data and seed the row says whether the groups inside G were kept and whether the
# rest changed. The kinds: landmarks (50 skulls, 28 inactive), and auto-weighted optimization.
# Last, a diameter sector on the landmarks and the size it reports.
export LC_ALL=C
apes="proc $CMD_TESTS/../data/lm_apes50.dat; lmark threads 0; taxcode - 22.49;"
# groups FILE FIRST LAST: every group of the tree saved in FILE, one a line as its sorted taxa,
# each line prefixed with "in" when all its taxa are in G (taxa FIRST to LAST), else "out".
groups() {
    sed -n 2p "$1" | tr -d ';' | sed 's/(/ ( /g; s/)/ ) /g' | awk -v first="$2" -v last="$3" '
    { for (i = 1; i <= NF; ++i) {
        if ($i == "(") { ++d; members[d] = ""; continue }
        if ($i == ")") {
            n = split(members[d], m, " "); line = ""; inside = 1
            for (j = 1; j <= n; ++j) v[j] = m[j] + 0
            # sorted by number (insertion: a few taxa)
            for (j = 2; j <= n; ++j) {
                x = v[j]; k = j - 1
                while (k >= 1 && v[k] > x) { v[k + 1] = v[k]; --k }
                v[k + 1] = x
            }
            for (j = 1; j <= n; ++j) {
                line = line " " v[j]
                if (v[j] < first || v[j] > last) inside = 0
            }
            print (inside ? "in" : "out") line
            up = members[d]; --d; members[d] = members[d] " " up; continue
        }
        members[d] = members[d] " " $i
    } }' | sort
}
run() {  # run KIND SEED SETUP CONSTRAINT FIRST LAST
    "$ZEM" "log stdout; $3 force = $4; constrain =; rseed $2; mult=wagner rep 1 hold 1;
        tsave *_before.tre; save; tsave/; sectsch=css minfork 3 maxfork 9 noglobal;
        tsave *_after.tre; save; tsave/;" </dev/null >session.out 2>&1
    local best after
    best=$(sed -n 's/^Best score: \([0-9.]*\)\..*/\1/p' session.out)
    after=$(sed -n 's/^Sectorial search (CSS), best score: \([0-9.]*\)\..*/\1/p' session.out)
    groups _before.tre "$5" "$6" >b.txt
    groups _after.tre "$5" "$6" >a.txt
    local kept=kept rest=changed
    cmp -s <(grep '^in' b.txt) <(grep '^in' a.txt) || kept="CHANGED"
    cmp -s <(grep '^out' b.txt) <(grep '^out' a.txt) && rest="UNCHANGED"
    printf '%-22s seed %s  %s -> %s  groups in G %s, rest %s\n' "$1" "$2" "$best" "$after" \
        "$kept" "$rest"
}
cons="(0 1 2 3 4 5 6 7 (8 9 10 11 12 13 14 15 16 17 18 19 20 21) $(seq -s ' ' 22 49))"
for s in 3 4; do run "landmarks, inactive" $s "$apes" "$cons" 8 21; done
cons16="(0 1 2 3 4 (5 6 7 8 9 10 11 12 13 14 15))"
auto="proc _table16.dat; ccode ] 0 1 2; vodu + 3;"
for s in 3 4; do run "auto-weighting" $s "$auto" "$cons16" 5 15; done
# A diameter sector on landmarks reports its own terminals, not the whole tree's 22.
"$ZEM" "log stdout; $apes rseed 3; mult=wagner rep 1 hold 1; sectsch=dss 55 2 tree 0;" \
    </dev/null 2>&1 | grep -E "^(Sectorial|Analyzed)"
rm -f session.out _before.tre _after.tre a.txt b.txt
