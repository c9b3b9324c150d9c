# Sets of ambiguous homology against the stored brute-force values
# (tests/oracle/make_ambaln_oracle.py, ambaln_oracle.tsv): for each matrix and its set, the
# number of recoded states and the least steps that "vlinks !" reports, its rows (sorted, in
# character order), the lengths of three
# fixed rooted trees by "scores", the sums of the members' steps of "cscores" (which must make
# the length; not compared where characters are weighted: part costs are not weighted), the sums
# of their least branch lengths ("blength"), and the groups of those trees that "collapse 1", "collapse 2"
# and "collapse 3" keep when they are condensed (the complexes of the sets decide the support
# of every branch); each case prints "ok" or what differs.
# One ZEM run per case writes NAME.log; one awk program then reads the table, the rows and every
# log (a process per case and no more: starting programs is what such a test costs).
export LC_ALL=C
oracle=$CMD_TESTS/../oracle
cp "$oracle"/ambaln_oracle/* .
names=()
run_case() {
    "$ZEM" bground "log stdout; xlinks=3+; proc $1; $2 vlinks !;
        tread $3 * $3 * $3; scores 0.2; cscores 0; cscores 1; cscores 2; blength 0; blength 1; blength 2; collapse 1; condense 0.2; collapse 2;
        condense 3.5; collapse 3; condense 6.8; tplot *; zzz;" </dev/null >"$1.log" 2>/dev/null
    names+=("$1")
}
name=
while IFS=$'\t' read -r case set _ _ _ tree _; do
    [ "${case#\#}" = "$case" ] || continue
    if [ "$case" != "$name" ]; then
        [ -z "$name" ] || run_case "$name" "$cset" "$trees"
        name=$case cset=$set trees=$tree
    else
        trees="$trees * $tree"
    fi
done <"$oracle/ambaln_oracle.tsv"
run_case "$name" "$cset" "$trees"
logs=()
for n in "${names[@]}"; do logs+=("$n.log"); done
awk -F'\t' -v tsv="$oracle/ambaln_oracle.tsv" -v states="$oracle/ambaln_oracle_states.txt" '
    # What a shell command substitution keeps: the text without its trailing newlines.
    function chomp(s) { sub(/\n+$/, "", s); return s }
    function sort_list(a, n,    i, j, x) {
        for (i = 2; i <= n; ++i) { x = a[i]; for (j = i - 1; j >= 1 && a[j] > x; --j) a[j + 1] = a[j]; a[j + 1] = x }
    }
    FILENAME == tsv {
        if ($1 ~ /^#/) next
        if (!($1 in head)) order[++ncase] = $1
        head[$1] = $3 " " $4 ":"; weighted[$1] = $2 ~ /ccode/
        k = ++rows[$1]
        lens[$1] = lens[$1] " " $7; blens[$1] = blens[$1] " " $8
        g[$1, k] = $9; g[$1, k + 3] = $10; g[$1, k + 6] = $11
        next
    }
    FILENAME == states { st_row[$1] = $2; next }
    FNR == 1 { name = FILENAME; sub(/\.log$/, "", name); FS = " "; $0 = $0; start_log() }
    { log_line() }
    END {
        if (prev != "") finish_log(prev)
        for (c = 1; c <= ncase; ++c) {
            n = order[c]
            want = head[n] lens[n] " |" (weighted[n] ? " weighted" : lens[n]) " |" blens[n] "\n"
            for (i = 1; i <= 9; ++i) want = want g[n, i] "\n"
            want = chomp(want) "\n" st_row[n]
            if (got[n] == want) print n " ok"
            else { print n " differs; got:"; print got[n]; print "expected:"; print want }
        }
    }
    function start_log() {
        if (prev != "") finish_log(prev)
        prev = name
        s = m = l = st = b = ""; t = h = c_on = csum = cskip = r = sum = skip = 0
        on = tree = 0; ng = 0; delete gl
        left = nst = 0; nrow = 0; delete col; delete rowl
    }
    function log_line(    i, ch, num, a, nm, mm, x, v, rr, cc) {
        # "vlinks !": the states and least steps, then the rows of complex 0.
        if (/yields/) for (i = 1; i <= NF; ++i) { if ($i == "yields") s = $(i + 1); if ($i == "steps") m = $(i - 1) }
        if (/^Complex 0/) { for (i = 1; i <= NF; ++i) if ($i == "yields") left = $(i + 1); return }
        if (left && $1 == "State") { for (i = 2; i <= NF; ++i) col[i] = $i + 0; nst = NF; return }
        if (left && nst) {
            --left
            delete v
            for (i = 2; i <= nst; ++i) v[col[i]] = ($i == "----" ? "-" : $i)
            rr = ""; for (cc = 0; cc < nst - 1; ++cc) rr = rr (cc ? "," : "") v[cc]
            rowl[++nrow] = rr
        }
        # "scores": the lengths of the trees.
        if (/^Tree lengths/) { t = 1; return }
        if (t && $1 == "0" && h++) { for (i = 2; i <= NF && $i != "--"; ++i) l = l (l == "" ? "" : " ") $i; t = 0 }
        # "cscores": the sum of the members steps of each tree.
        if (/total length/) { c_on = 1; csum = 0; cskip = 3; return }
        if (c_on && cskip) { --cskip; return }
        if (c_on && NF == 0) { st = st " " csum; c_on = 0 }
        if (c_on) for (i = 2; i <= NF; ++i) csum += $i
        # "blength": the sum of the least branch lengths of each tree.
        if (/min. branch lengths/) { if (r) b = b " " sum; r = 1; sum = 0; skip = 3; return }
        if (r && skip) { --skip; return }
        if (r && NF == 0) { b = b " " sum; r = 0 }
        if (r) for (i = 2; i <= NF; ++i) if ($i != "--") sum += $i
        # "tplot *": the groups of each condensed tree (taxon numbers, the whole tree left out).
        if (/^Tread/) { on = 1; return }
        if (on && /^\(/) {
            sp = 0
            for (i = 1; i <= length($0); ++i) {
                ch = substr($0, i, 1)
                if (ch == "(") { list[++sp] = ""; continue }
                if (ch == ")") {
                    if (sp > 1) {
                        nm = split(list[sp], mm, " ")
                        sort_numbers(mm, nm)
                        x = mm[1]; for (a = 2; a <= nm; ++a) x = x "." mm[a]
                        gl[++ng] = sprintf("%09d\t%s", tree, x)
                    }
                    --sp; continue
                }
                if (ch ~ /[0-9]/) {
                    num = ch
                    while (substr($0, i + 1, 1) ~ /[0-9]/) num = num substr($0, ++i, 1)
                    for (a = 1; a <= sp; ++a) list[a] = list[a] " " num
                }
            }
            ++tree
        }
    }
    function sort_numbers(a, n,    i, j, x) {
        for (i = 2; i <= n; ++i) { x = a[i]; for (j = i - 1; j >= 1 && a[j] + 0 > x + 0; --j) a[j + 1] = a[j]; a[j + 1] = x }
    }
    function finish_log(n,    i, text, last, key, grp, p, rows) {
        text = s " " m ": " l " |" (weighted[n] ? " weighted" : st) " |" b "\n"
        # The groups, a line per tree in tree order, sorted as text within it.
        sort_list(gl, ng)
        last = ""
        grp = ""
        for (i = 1; i <= ng; ++i) {
            p = index(gl[i], "\t"); key = substr(gl[i], 1, p - 1)
            if (i > 1 && key != last) grp = grp "\n"
            grp = grp (i > 1 && key == last ? " " : "") substr(gl[i], p + 1)
            last = key
        }
        if (ng) grp = grp "\n"
        sort_list(rowl, nrow)
        rows = ""; for (i = 1; i <= nrow; ++i) rows = rows (i > 1 ? " " : "") rowl[i]
        got[n] = chomp(text) "\n" chomp(grp) "\n" chomp(rows)
    }
' "$oracle/ambaln_oracle.tsv" "$oracle/ambaln_oracle_states.txt" "${logs[@]}"
