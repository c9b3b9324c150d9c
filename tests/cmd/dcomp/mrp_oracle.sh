# "mrp" against ape's groups of random rooted trees, some with taxa pruned (made by
# tests/oracle/make_mrp.R): per tree, the groups coded (taxa with state 1 in a character named
# after that tree) are exactly the tree's clades other than the whole tree, each of which costs
# one step on its tree by phangorn's count. The output is one line per set of trees.
export LC_ALL=C
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
for k in 1 2 3; do
    cp "$src/tests/oracle/mrp_$k.dat" .
    "$ZEM" bground "log stdout; proc mrp_$k.dat; mrp; xread *; cnames *; zzz;" </dev/null >run.txt 2>/dev/null
    # Rows between "&[num]" and the end of the matrix, then the names "{c tTgN;".
    awk '/^&\[num\]/ { on = 1; next }
         on && /^[;{]|^cnames/ { on = 0 }
         on && NF == 2 { row[$1] = $2 }
         /^\{[0-9]+ t[0-9]+g[0-9]+;/ { c = substr($1, 2); split(substr($2, 2), p, "g"); tree[c] = p[1]; n = c + 1 }
         END {
             for (c = 0; c < n; ++c)
                 for (t in row) if (substr(row[t], c + 1, 1) == "1") print c "\t" tree[c] "\t" t
         }' run.txt | sort -t"$(printf '\t')" -k1,1n -k3,3 |
        awk -F'\t' 'NR == 1 || $1 != c { if (NR > 1) print line; c = $1; line = $2 "\t" $3; next }
                    { line = line "," $3 }
                    END { if (NR) print line }' | sort >got.txt
    tail -n +2 "$src/tests/oracle/mrp_$k.tsv" | cut -f1,2 | sort >want.txt
    costly=$(tail -n +2 "$src/tests/oracle/mrp_$k.tsv" | awk -F'\t' '$3 != 1' | wc -l)
    if cmp -s got.txt want.txt; then
        echo "set $k: $(wc -l <want.txt) groups match, $costly cost more than one step"
    else
        echo "set $k differs:"
        diff want.txt got.txt
    fi
done
