# The likelihood of complexes on a tree with fixed branch lengths ("fixlik"; transition
# probabilities from the eigen decomposition) against minus the log-likelihood computed by
# tests/oracle/make_complex_lik.py with scipy (pruning over the combinations, expm(Q t) on every
# branch, the stationary distribution at the root), stored in complex_lik_tree.txt: an
# inapplicable son, a son forced by a superordinate state under the mutual and the directional
# model. Within 1e-6.
export LC_ALL=C
tree="macro=; tread (A (B (C (D (E F))))); lset noxbuffer; var: x len[11];
loop 0 10 set len[#1] (0.1 + (#1 * 0.05)); stop"
while IFS='|' read -r name commands want; do
    "$ZEM" bground "log stdout; report-; xlinks=4; $commands $tree
set x fixlik[0 len]; quote value 'x'; quit;" </dev/null 2>&1 |
        awk -v name="$name" -v want="$want" '/^value / {
            d = $2 - want; if (d < 0) d = -d
            print name ": " (d <= 1e-6 ? "within 1e-6 of the pruning in scipy" : "DIFFERS (" $2 " against " want ")")
        }'
done <"$CMD_TESTS/../oracle/complex_lik_tree.txt"
