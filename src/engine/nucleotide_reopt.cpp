// Complexes of linked characters in searches: the re-optimization of their node tables after
// a clip or a paste (the walk up to the first unchanged ancestor, the clipped subtree's root,
// the descent where final values change, and the re-rooting costs of directional complexes).
#include "data/data.h"
#include "engine/complex_state.h"
#include "engine/nucleotide_search.h"
#include "engine/packed.h"
#include "trees/treebuf.h"
#include "engine/weighting_state.h"
#include <algorithm>
#include <cstring>

namespace zem {

namespace {

// The vector R of two sides joined at a new node of state s (cost from s through K to each
// side), 0 on the states the two sets share, normalized into set/cost (which must not be
// either side); returns the minimum.
uint32_t nuc_join_two(int k, const uint32_t* sa, const uint32_t* ca, const uint32_t* sb,
                      const uint32_t* cb, uint32_t* set, uint32_t* cost) {
    const xnuc_rec& x = xnuc[k];
    const int S = x.num_states;
    bool common = false;
    for (int w = 0; w < x.num_words; ++w) common |= (set[w] = sa[w] & sb[w]) != 0;
    uint32_t m = common ? 0 : NUC_CAP;
    for (int s = 0; s < S; ++s) {
        if (nuc_has(set, s)) {
            cost[s] = 0;
            continue;
        }
        cost[s] = nuc_row_min(x.cost_rows[s], ca, S) + nuc_row_min(x.cost_rows[s], cb, S);
        m = std::min(m, cost[s]);
    }
    for (int s = 0; s < S; ++s)
        if (!(cost[s] -= m)) nuc_add(set, s);
    return m;
}

// Down-pass of node p for complex k without touching the children's branch rows; the root
// restriction applies at the root. Result in p's slot 0.
void nuc_recompute_prelim(int p, int k) {
    uint32_t* sp = nucpem[p].set[0][k];
    uint32_t* dp = nucwkcostmat[p].cost[0][k];
    nuc_join_two(k, nucpem[lef[p]].set[0][k], nucwkcostmat[lef[p]].cost[0][k],
                 nucpem[rig[p]].set[0][k], nucwkcostmat[rig[p]].cost[0][k], sp, dp);
    if (p == ntax && xnuc[k].root_flag >= 2) nuc_root_restrict(k, sp, dp);
}

// Node x's branch row (slot 2) from its own preliminary costs and its parent's final costs.
void nuc_branch_from_parent(int x, int k, const uint32_t* P) {
    const xnuc_rec& xr = xnuc[k];
    const int S = xr.num_states;
    uint32_t* s2 = nucpem[x].set[2][k];
    uint32_t* G = nucwkcostmat[x].cost[2][k];
    const uint32_t* D = nucwkcostmat[x].cost[0][k];
    std::memset(s2, 0, sizeof(uint32_t) * static_cast<size_t>(xr.num_words));
    for (int s = 0; s < S; ++s) {
        G[s] = NUC_CAP;
        nucbufun[s] = nuc_row_min(xr.cost_rows[s], D, S);
    }
    for (int t = 0; t < S; ++t) {
        const int32_t* krow = xr.cost_rows[t];
        uint32_t v = NUC_CAP;
        for (int s = 0; s < S; ++s) v = std::min(v, tmpoldn[s] = nucbufun[s] + static_cast<uint32_t>(krow[s]));
        for (int s = 0; s < S; ++s) {
            const uint32_t g = tmpoldn[s] - v + P[t];
            if (g < G[s]) {
                G[s] = g;
                if (!g) nuc_add(s2, s);
            }
        }
    }
}

// Node x's final row (slot 1) under its parent's final costs; 1 when it changed.
bool nuc_final_from_parent(int x, int k, const uint32_t* P) {
    const xnuc_rec& xr = xnuc[k];
    const int S = xr.num_states, W = xr.num_words;
    uint32_t* s1 = nucpem[x].set[1][k];
    uint32_t* F = nucwkcostmat[x].cost[1][k];
    const uint32_t* D = nucwkcostmat[x].cost[0][k];
    std::memcpy(alldess, s1, sizeof(uint32_t) * static_cast<size_t>(W));
    std::memcpy(nucbufup, F, sizeof(uint32_t) * static_cast<size_t>(S));
    std::memset(s1, 0, sizeof(uint32_t) * static_cast<size_t>(W));
    std::fill(F, F + S, NUC_CAP);
    for (int t = 0; t < S; ++t) {
        const int32_t* krow = xr.cost_rows[t];
        uint32_t u = NUC_CAP;
        for (int s = 0; s < S; ++s) u = std::min(u, nuctmpup[s] = static_cast<uint32_t>(krow[s]) + D[s]);
        for (int s = 0; s < S; ++s) {
            const uint32_t f = P[t] - u + nuctmpup[s];
            if (f < F[s]) {
                F[s] = f;
                if (!f) nuc_add(s1, s);
            }
        }
    }
    return std::memcmp(alldess, s1, sizeof(uint32_t) * static_cast<size_t>(W)) != 0 ||
           std::memcmp(nucbufup, F, sizeof(uint32_t) * static_cast<size_t>(S)) != 0;
}

// Copies node n's slot `from` of complex k into its slot `to`; 1 when they differed.
bool nuc_copy_slot(int n, int k, int from, int to) {
    const xnuc_rec& x = xnuc[k];
    const size_t ws = sizeof(uint32_t) * static_cast<size_t>(x.num_words);
    const size_t cs = sizeof(uint32_t) * static_cast<size_t>(x.num_states);
    const bool differ =
        std::memcmp(nucpem[n].set[from][k], nucpem[n].set[to][k], ws) != 0 ||
        std::memcmp(nucwkcostmat[n].cost[from][k], nucwkcostmat[n].cost[to][k], cs) != 0;
    if (differ) nuc_copy_complex_arrays(k, nucpem[n].set[from][k], nucpem[n].set[to][k],
                                        nucwkcostmat[n].cost[from][k], nucwkcostmat[n].cost[to][k]);
    return differ;
}

int nuc_fill_clipped_list(int c) {
    int n = 0;
    cliclalist[n++] = lef[c];
    cliclalist[n++] = rig[c];
    for (int i = 0; i < n; ++i) {
        const int v = cliclalist[i];
        if (v < ntax) continue;
        cliclalist[n++] = lef[v];
        cliclalist[n++] = rig[v];
    }
    return n;
}

// Phase 4: costs of the clipped subtree re-rooted on the branch above each of its nodes.
void nuc_reroot_costs(int c, int cluster_flag, const int32_t* anc) {
    const bool ind = nuclookdn_indcost && nuclookup_indcost;
    if (c < ntax) {
        for (int k = 0; k < inappnucs; ++k) {
            nuc_copy_slot(c, k, 0, 3);
            if (cluster_flag) nuc_cluster_update(c, k, nucpem[c].set[3][k], nucwkcostmat[c].cost[3][k]);
        }
        return;
    }
    const int n = nuc_fill_clipped_list(c);
    for (int i = 2; i < n; ++i) {
        const int x = cliclalist[i], par = anc[x];
        const bool par_top = anc[par] == c;
        x_lookup_cost[x] = x_lookdn_cost[sis[x]] +
                           (par_top ? x_lookdn_cost[sis[par]] : x_lookup_cost[par]);
        for (int k = 0; k < inappnucs; ++k) {
            if (!xnuc[k].root_flag) {
                nuc_copy_slot(x, k, 2, 3);
                continue;
            }
            const int o = par_top ? sis[par] : par;
            const int os = par_top ? 0 : 3;
            const uint32_t m = nuc_join_two(k, nucpem[o].set[os][k], nucwkcostmat[o].cost[os][k],
                                            nucpem[sis[x]].set[0][k], nucwkcostmat[sis[x]].cost[0][k],
                                            nucpem[x].set[3][k], nucwkcostmat[x].cost[3][k]);
            std::memcpy(allinps, nucpem[x].set[3][k], sizeof(uint32_t) * static_cast<size_t>(xnuc[k].num_words));
            x_lookup_cost[x] += static_cast<int32_t>(m);
            if (ind)
                nuclookup_indcost[x][k] =
                    nuclookdn_indcost[sis[x]][k] +
                    (par_top ? nuclookdn_indcost[sis[par]][k] : nuclookup_indcost[par][k]) +
                    static_cast<int32_t>(m);
        }
    }
    for (int i = n - 1; i >= 2; --i) {
        const int x = cliclalist[i];
        x_lookup_cost[x] += x_lookdn_cost[x];
        for (int a = 0; a < nucnumasym; ++a) {
            const int k = nucasymlist[a];
            if (ind) nuclookup_indcost[x][k] += nuclookdn_indcost[x][k];
            uint32_t* R = nucwkcostmat[x].cost[3][k];
            uint32_t* set = nucpem[x].set[3][k];
            std::memcpy(nucbufup, R, sizeof(uint32_t) * static_cast<size_t>(xnuc[k].num_states));
            std::memcpy(alldess, set, sizeof(uint32_t) * static_cast<size_t>(xnuc[k].num_words));
            const uint32_t m = nuc_join_two(k, nucpem[x].set[0][k], nucwkcostmat[x].cost[0][k],
                                            alldess, nucbufup, set, R);
            x_lookup_cost[x] += static_cast<int32_t>(m);
            if (ind) nuclookup_indcost[x][k] += static_cast<int32_t>(m);
        }
        if (cluster_flag)
            for (int k = 0; k < inappnucs; ++k)
                nuc_cluster_update(x, k, nucpem[x].set[3][k], nucwkcostmat[x].cost[3][k]);
    }
    const int kids[2] = {lef[c], rig[c]};
    for (int ch : kids) {
        x_lookup_cost[ch] = x_lookdn_cost[c];
        if (ind)
            for (int k = 0; k < inappnucs; ++k) nuclookup_indcost[ch][k] = nuclookdn_indcost[c][k];
    }
    for (int k = 0; k < inappnucs; ++k) {
        nuc_copy_slot(c, k, 0, 3);
        for (int ch : kids) {
            nuc_copy_complex_arrays(k, nucpem[c].set[0][k], nucpem[ch].set[3][k],
                                    nucwkcostmat[c].cost[0][k], nucwkcostmat[ch].cost[3][k]);
            if (cluster_flag) nuc_cluster_update(ch, k, nucpem[ch].set[3][k], nucwkcostmat[ch].cost[3][k]);
        }
    }
    if (dovodu || !root_change_cost) return;
    if (cluster_root_change_cost)
        for (int i = 0; i < maxclustnum; ++i) cluster_root_change_cost[i] = NUC_CAP;
    for (int i = 0; i < n; ++i) {
        const int x = cliclalist[i];
        const double rc = static_cast<double>(x_lookup_cost[x] - x_lookdn_cost[c]);
        if (have_asymmetric)
            root_change_cost[x] += rc;
        else
            root_change_cost[x] = rc;
        if (cluster_root_change_cost && isinclu && isinclu[x] >= 0 && isinclu[x] < maxclustnum)
            cluster_root_change_cost[isinclu[x]] =
                std::min(cluster_root_change_cost[isinclu[x]], root_change_cost[x]);
    }
}

}  // namespace

void nuc_reopt_after_move(int start, int clipped, int cluster_flag, const int32_t* anc,
                          int saved_move) {
    int32_t* list = reoplist;
    for (int k = 0; k < inappnucs; ++k) {
        const xnuc_rec& x = xnuc[k];
        if (x.num_states <= 0) continue;
        int wr = 0;
        // Phase 1: up from the start node to the first ancestor that does not change.
        int cur = start;
        bool reached_root = start == ntax;
        if (start == ntax) {
            nuc_recompute_prelim(ntax, k);
        } else {
            const size_t ws = sizeof(uint32_t) * static_cast<size_t>(x.num_words);
            const size_t cs = sizeof(uint32_t) * static_cast<size_t>(x.num_states);
            for (;;) {
                const int p = anc[cur];
                std::memcpy(nuctmpun, nucwkcostmat[p].cost[0][k], cs);
                std::memcpy(tmpoldn, nucpem[p].set[0][k], ws);
                nuc_recompute_prelim(p, k);
                if (!std::memcmp(tmpoldn, nucpem[p].set[0][k], ws) &&
                    !std::memcmp(nuctmpun, nucwkcostmat[p].cost[0][k], cs))
                    break;
                std::memset(nucpem[p].set[1][k], 0, ws);  // forces the descent through p
                if (p == ntax) {
                    reached_root = true;
                    break;
                }
                cur = p;
            }
        }
        if (reached_root) {
            nuc_copy_slot(ntax, k, 0, 1);
            if (start == ntax) {
                list[wr++] = lef[ntax];
                list[wr++] = rig[ntax];
            } else {
                list[wr++] = cur;
                list[wr++] = cur != 0 ? 0 : sis[0];
            }
        } else {
            list[wr++] = cur;
        }
        if (start == 0 && (wr < 2 || list[1] != sis[0])) list[wr++] = sis[0];
        // Phase 2: the clipped subtree's root is its own root. Its branch row is the one the
        // evaluators read as the clip set, so it is copied whether or not clusters are kept
        // (the move-limited swappers re-optimize without them).
        if (clipped >= ntax) {
            nuc_copy_slot(clipped, k, 0, 2);
            if (cluster_flag)
                nuc_cluster_update(clipped, k, nucpem[clipped].set[2][k],
                                   nucwkcostmat[clipped].cost[2][k]);
            // Directional complexes take their re-rooted costs after the last complex.
            if (!x.root_flag && nuc_copy_slot(clipped, k, 0, 1)) {
                list[wr++] = lef[clipped];
                list[wr++] = rig[clipped];
            }
        } else if (clipped > 0) {
            nuc_copy_slot(clipped, k, 0, 2);
            if (cluster_flag)
                nuc_cluster_update(clipped, k, nucpem[clipped].set[2][k],
                                   nucwkcostmat[clipped].cost[2][k]);
        }
        // Phase 3: down where final values change.
        for (int rd = 0; rd < wr; ++rd) {
            const int v = list[rd];
            const uint32_t* P = nucwkcostmat[anc[v]].cost[1][k];
            nuc_branch_from_parent(v, k, P);
            if (cluster_flag) nuc_cluster_update(v, k, nucpem[v].set[2][k], nucwkcostmat[v].cost[2][k]);
            if (v < ntax) continue;
            if (nuc_final_from_parent(v, k, P)) {
                list[wr++] = lef[v];
                list[wr++] = rig[v];
            }
        }
    }
    if (clipped >= 1 && have_asym_nuclei && !saved_move) nuc_reroot_costs(clipped, cluster_flag, anc);
}

}  // namespace zem
