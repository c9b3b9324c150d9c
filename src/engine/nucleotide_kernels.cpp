// Complexes of linked characters in searches: the per-node tables of recoded-state sets and
// costs, their allocation, and the down-pass, final-pass and support kernels that the engine
// calls node by node next to its own packed blocks.
#include "data/costs.h"
#include "data/data.h"
#include "engine/complex_state.h"
#include "engine/nucleotide_search.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "interp/arena.h"
#include "trees/treebuf.h"
#include "engine/weighting_state.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace zem {

// Three tables of node records, each holding pointers to set rows per slot and complex. Slot 0
// holds the down-pass rows, slot 1 the final rows (internal nodes) and slot 2 the branch rows.
// nucpem is filled as a copy of nucpembas record by record, so the two share their set arrays: a
// write through one shows in the other, while a swap of pointers does not.
nuc_node_rec *nucpembas = nullptr, *nucpem = nullptr, *nucpemsect = nullptr;
// Cost rows parallel to the set rows above, with the same node, slot and complex indices. After a
// join or a final pass a state of cost 0 is a member of the matching set, so a change to one row
// calls for the same change to the other.
nuc_cost_rec *nuccostmat = nullptr, *nucwkcostmat = nullptr, *nuccostmatsect = nullptr;
nuc_cluster_rec* nucclusmat = nullptr;
// Scratch rows as long as the largest complex has states, shared by all complexes and nodes. The
// final pass keeps its intermediate costs in three of them, so two such passes cannot run at once.
uint32_t *nuctmpup = nullptr, *nuctmpun = nullptr, *nucbufup = nullptr, *nucbufun = nullptr,
         *tmpoldn = nullptr, *alldess = nullptr, *allinps = nullptr;
int32_t *x_lookdn_cost = nullptr, *x_lookup_cost = nullptr;
int32_t **nuclookdn_indcost = nullptr, **nuclookup_indcost = nullptr;
// Numbers of the complexes whose root_flag is not zero, in rising order; nucnumasym counts the
// entries in use.
int32_t* nucasymlist = nullptr;
int nucnumasym = 0;
int32_t *nucnumpistbas = nullptr, *nucnumpist = nullptr, *nuctbrbufsteps = nullptr;
int32_t** nucnumpistclust = nullptr;
int32_t total_xtomin = 0;
int32_t* nucstore_steps_for_sectsch = nullptr;
int32_t *nuconclip_lendiff = nullptr, *nucpresplitsteps = nullptr, *nuctrue_diffp = nullptr;
double *nuconclip_fitdiff = nullptr, *nuctrue_fitdiffp = nullptr, *nucxdovodu_nufit = nullptr;

namespace {

uint32_t** nuc_slot_arrays(int words_or_states_of_first) {
    (void)words_or_states_of_first;
    // One pointer per complex, with room for one when there are none; nuc_fill_slot then sets the
    // pointers.
    return ram_low_array<uint32_t*>(static_cast<uint64_t>(std::max(inappnucs, 1)));
}

// One slot of one node: per complex W words (sets) or S costs.
void nuc_fill_slot(uint32_t** sets, uint32_t** costs) {
    // A complex without words or states still gets a row of one entry.
    for (int k = 0; k < inappnucs; ++k) {
        const xnuc_rec& x = xnuc[k];
        sets[k] = ram_low_array_zero<uint32_t>(static_cast<uint64_t>(std::max(x.num_words, 1)));
        costs[k] = ram_low_array_zero<uint32_t>(static_cast<uint64_t>(std::max(x.num_states, 1)));
    }
}

// A cluster record (or the root of a clipped subtree) gains a node's set and takes the
// smaller costs; returns 1 when the record changed.
int nuc_cluster_merge(int cl, int k, const uint32_t* set, const uint32_t* cost) {
    const xnuc_rec& x = xnuc[k];
    nuc_cluster_rec& r = nucclusmat[cl];
    int changed = 0;
    for (int w = 0; w < x.num_words; ++w) {
        // Only the working copy (index 0) is touched; the saved copy at index 1 stays as
        // nuc_cluster_restore needs it. With a record set of binary 0011 and a node set of 0110
        // the result is 0111, which counts as a change; a node set of 0001 would add nothing and
        // leave the flag down.
        const uint32_t v = r.set[0][k][w] | set[w];
        if (v != r.set[0][k][w]) changed = 1;
        r.set[0][k][w] = v;
    }
    for (int s = 0; s < x.num_states; ++s)
        if (r.cost[0][k][s] > cost[s]) {
            r.cost[0][k][s] = cost[s];
            changed = 1;
        }
    return changed;
}

}  // namespace

// Widens the working record of the node's cluster for one complex. The changed flag is raised here
// but not lowered, so a later complex that adds nothing cannot hide an earlier change from
// nuc_cluster_restore. A node whose cluster number is out of range is passed over.
void nuc_cluster_update(int node, int k, const uint32_t* set, const uint32_t* cost) {
    if (!nucclusmat || !isinclu) return;
    const int cl = isinclu[node];
    if (cl < 0 || cl >= maxclustnum) return;
    if (nuc_cluster_merge(cl, k, set, cost)) nucclusmat[cl].changed = 1;
}

// Puts both copies of a cluster into the state that adds nothing: empty sets for the OR and
// NUC_CAP for the minimum. Members are then gathered with nuc_cluster_add_node, which only widens
// sets and lowers costs, so rows left from an earlier division would otherwise stay in the result.
void nuc_cluster_reset(int cl) {
    if (!nucclusmat || cl < 0 || cl >= maxclustnum) return;
    nuc_cluster_rec& r = nucclusmat[cl];
    r.changed = 0;
    for (int k = 0; k < inappnucs; ++k) {
        const xnuc_rec& x = xnuc[k];
        for (int i = 0; i < 2; ++i) {
            std::memset(r.set[i][k], 0, sizeof(uint32_t) * static_cast<size_t>(x.num_words));
            std::fill_n(r.cost[i][k], x.num_states, NUC_CAP);
        }
    }
}

// Adds a member's branch rows (slot 2) to the working and the saved copy together, leaving the
// changed flag alone. The saved set is assigned from the widened working set, so a working set
// that still carries temporary additions would pass them on to the saved one; call it when the two
// copies agree.
void nuc_cluster_add_node(int node) {
    if (!nucclusmat || !isinclu) return;
    const int cl = isinclu[node];
    if (cl < 0 || cl >= maxclustnum) return;
    nuc_cluster_rec& r = nucclusmat[cl];
    for (int k = 0; k < inappnucs; ++k) {
        const xnuc_rec& x = xnuc[k];
        const uint32_t* s2 = nucpem[node].set[2][k];
        const uint32_t* G = nucwkcostmat[node].cost[2][k];
        for (int w = 0; w < x.num_words; ++w) r.set[1][k][w] = r.set[0][k][w] |= s2[w];
        for (int s = 0; s < x.num_states; ++s)
            if (r.cost[0][k][s] > G[s]) r.cost[0][k][s] = r.cost[1][k][s] = G[s];
    }
}

// Copies the saved rows of every complex back over the working ones. The flag covers the whole
// cluster, not one complex, and an unchanged cluster costs one test.
void nuc_cluster_restore(int cl) {
    if (!nucclusmat || cl < 0 || cl >= maxclustnum) return;
    nuc_cluster_rec& r = nucclusmat[cl];
    if (!r.changed) return;
    r.changed = 0;
    for (int k = 0; k < inappnucs; ++k)
        nuc_copy_complex_arrays(k, r.set[1][k], r.set[0][k], r.cost[1][k], r.cost[0][k]);
}

// Makes node 0's down-pass rows its branch rows too, then overwrites its cluster's working record
// with them instead of merging, so the cluster stands for node 0 alone. The saved copy is
// untouched and the changed flag is raised, which lets nuc_cluster_restore bring the former record
// back.
void nuc_cluster_own_node0() {
    const int cl = nucclusmat && isinclu ? isinclu[0] : -1;
    for (int k = 0; k < inappnucs; ++k) {
        nuc_copy_complex_arrays(k, nucpem[0].set[0][k], nucpem[0].set[2][k],
                                nucwkcostmat[0].cost[0][k], nucwkcostmat[0].cost[2][k]);
        // Without a valid cluster the node's own branch rows must still be filled for the
        // remaining complexes, hence continue and not return.
        if (cl < 0 || cl >= maxclustnum) continue;
        nuc_copy_complex_arrays(k, nucpem[0].set[2][k], nucclusmat[cl].set[0][k],
                                nucwkcostmat[0].cost[2][k], nucclusmat[cl].cost[0][k]);
    }
    if (cl >= 0 && cl < maxclustnum) nucclusmat[cl].changed = 1;
}

// Allocates the per-complex clip tables. A table that the current settings do not need is set to
// null, so no pointer from an earlier search stays behind.
void nuc_alloc_clip_tables() {
    const uint64_t n = static_cast<uint64_t>(std::max(inappnucs, 1));
    nuconclip_lendiff = ram_low_array_zero<int32_t>(n);
    nuconclip_fitdiff = dovodu ? ram_low_array_zero<double>(n) : nullptr;
    nucxdovodu_nufit = dovodu && xdovodu_numpacksets ? ram_low_array_zero<double>(n) : nullptr;
    nucpresplitsteps = nuctrue_diffp = nullptr;
    nuctrue_fitdiffp = nullptr;
    if (have_asym_nuclei && track_asym_indcosts) {
        nucpresplitsteps = ram_low_array_zero<int32_t>(n);
        nuctrue_diffp = ram_low_array_zero<int32_t>(n);
        nuctrue_fitdiffp = ram_low_array_zero<double>(n);
    }
}

// Builds the tables of a search from the complexes in xnuc, whose word and state counts must be
// set by then, since they size the rows. backfrom maps a terminal's position to its taxon in the
// data; null means the two numbers are the same.
void nuc_alloc_search_tables(int nodes, int taxa, int maxclust, const int32_t* backfrom) {
    int smax = 1;
    for (int k = 0; k < inappnucs; ++k) smax = std::max(smax, xnuc[k].num_states);
    uint32_t** scratch[] = {&nuctmpup, &nuctmpun, &nucbufup, &nucbufun,
                            &tmpoldn,  &alldess,  &allinps};
    for (uint32_t** row : scratch) *row = ram_low_array_zero<uint32_t>(static_cast<uint64_t>(smax));
    nucpembas = ram_low_array_zero<nuc_node_rec>(static_cast<uint64_t>(nodes));
    nuccostmat = ram_low_array_zero<nuc_cost_rec>(static_cast<uint64_t>(nodes));
    // The fourth slot exists only when some complex is asymmetric; without one, the slot 3
    // pointers stay null.
    const int slots = have_asym_nuclei ? 4 : 3;
    for (int n = 0; n < nodes; ++n)
        for (int sl = 0; sl < slots; ++sl) {
            if (sl == 1 && n < taxa) continue;  // terminals have no final slot
            nucpembas[n].set[sl] = nuc_slot_arrays(0);
            nuccostmat[n].cost[sl] = nuc_slot_arrays(0);
            nuc_fill_slot(nucpembas[n].set[sl], nuccostmat[n].cost[sl]);
        }
    nuctbrbufsteps = ram_low_array_zero<int32_t>(static_cast<uint64_t>(std::max(inappnucs, 1)));
    nucnumpistbas = ram_low_array_zero<int32_t>(static_cast<uint64_t>(std::max(inappnucs, 1)));
    nucnumpist = ram_low_array_zero<int32_t>(static_cast<uint64_t>(std::max(inappnucs, 1)));
    nucstore_steps_for_sectsch =
        ram_low_array_zero<int32_t>(static_cast<uint64_t>(std::max(inappnucs, 1)));
    for (int j = 0; j < taxa; ++j) {
        const int t = backfrom ? backfrom[j] : j;
        for (int k = 0; k < inappnucs; ++k) {
            const xnuc_rec& x = xnuc[k];
            uint32_t* set = nucpembas[j].set[0][k];
            uint32_t* cost = nuccostmat[j].cost[0][k];
            for (int s = 0; s < x.num_states; ++s) {
                // A state the terminal can have costs 0 and enters its set; the others get a
                // prohibitive cost and stay out. The set rows start zeroed, so bits need only be
                // added.
                const bool fits = complex_calls.terminal_fits_nuc_state(k, t, s);
                cost[s] = fits ? 0 : NUC_TERMINAL_IMPOSSIBLE;
                if (fits) nuc_add(set, s);
            }
        }
    }
    // The working records are copied after the arrays are in place, because the copy takes
    // pointers and not contents.
    nucpem = ram_low_array<nuc_node_rec>(static_cast<uint64_t>(nodes));
    nucwkcostmat = ram_low_array<nuc_cost_rec>(static_cast<uint64_t>(nodes));
    std::memcpy(nucpem, nucpembas, sizeof(nuc_node_rec) * static_cast<size_t>(nodes));
    std::memcpy(nucwkcostmat, nuccostmat, sizeof(nuc_cost_rec) * static_cast<size_t>(nodes));
    // A sector's node j works in the arrays of the whole tree's node taxa + j.
    nucpemsect = ram_low_array_zero<nuc_node_rec>(static_cast<uint64_t>(std::max(taxa, 1)));
    nuccostmatsect = ram_low_array_zero<nuc_cost_rec>(static_cast<uint64_t>(std::max(taxa, 1)));
    // The second test stops at the end of the node table. With 5 taxa and 9 nodes, sector nodes 0
    // to 3 take the arrays of nodes 5 to 8 and node 4 keeps null pointers.
    for (int j = 0; j < taxa && taxa + j < nodes; ++j) {
        nucpemsect[j] = nucpembas[taxa + j];
        nuccostmatsect[j] = nuccostmat[taxa + j];
    }
    nucclusmat = ram_low_array_zero<nuc_cluster_rec>(static_cast<uint64_t>(std::max(maxclust, 1)));
    for (int c = 0; c < maxclust; ++c)
        for (int i = 0; i < 2; ++i) {
            nucclusmat[c].set[i] = nuc_slot_arrays(0);
            nucclusmat[c].cost[i] = nuc_slot_arrays(0);
            nuc_fill_slot(nucclusmat[c].set[i], nucclusmat[c].cost[i]);
        }
    nucnumasym = 0;
    nucasymlist = ram_low_array_zero<int32_t>(static_cast<uint64_t>(std::max(inappnucs, 1)));
    for (int k = 0; k < inappnucs; ++k)
        if (xnuc[k].root_flag) nucasymlist[nucnumasym++] = k;
    // These tables exist only under some settings. They are nulled first because the down-pass
    // tests the pointers to decide which tallies to keep.
    x_lookdn_cost = x_lookup_cost = nullptr;
    nuclookdn_indcost = nuclookup_indcost = nullptr;
    nucnumpistclust = nullptr;
    if (have_asym_nuclei) {
        x_lookdn_cost = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodes));
        x_lookup_cost = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodes));
        if (dovodu || track_asym_indcosts) {
            nuclookdn_indcost = ram_rows_of<int32_t>(nodes, std::max(inappnucs, 1), true);
            nuclookup_indcost = ram_rows_of<int32_t>(nodes, std::max(inappnucs, 1), true);
            nucnumpistclust =
                ram_rows_of<int32_t>(std::max(maxclust, 1), std::max(inappnucs, 1), true);
        }
    }
    nuc_alloc_clip_tables();
}

void nuc_drop_search_tables() {
    // The rows lie in the arena, which the next packing takes back: a search without
    // complexes must not find the last one's rows through these pointers.
    nucnumasym = 0;
    // The flag must fall together with the pointers: nuc_lookdn_costs writes x_lookdn_cost on the
    // strength of the flag alone.
    have_asym_nuclei = 0;
    x_lookdn_cost = x_lookup_cost = nullptr;
    nuclookdn_indcost = nuclookup_indcost = nullptr;
    nucnumpistclust = nullptr;
    nucnumpistbas = nucnumpist = nullptr;
    nuconclip_lendiff = nucpresplitsteps = nuctrue_diffp = nullptr;
}

// Limits the root's states to those in node 0's set and returns the extra cost of doing so. With
// costs 0, 3, 2 and node 0 holding states 1 and 2, state 0 is raised to NUC_CAP, the least allowed
// cost is 2, the set becomes state 2 alone, the costs of states 1 and 2 become 1 and 0, and 2 is
// returned.
uint32_t nuc_root_restrict(int k, uint32_t* set, uint32_t* cost) {
    const xnuc_rec& x = xnuc[k];
    const uint32_t* s0 = nucpem[0].set[0][k];
    uint32_t m2 = NUC_CAP;
    for (int s = 0; s < x.num_states; ++s) {
        if (!nuc_has(s0, s))
            cost[s] = NUC_CAP;
        else
            m2 = std::min(m2, cost[s]);
    }
    std::memset(set, 0, sizeof(uint32_t) * static_cast<size_t>(x.num_words));
    for (int s = 0; s < x.num_states; ++s) {
        if (cost[s] == m2) nuc_add(set, s);
        cost[s] -= std::min(cost[s], m2);
    }
    return m2;
}

// Sets the starting length of each complex. nuc_lookdn_costs adds to cur_length node by node, so
// this belongs before a pass over a whole tree, or the lengths of two passes add up.
void reset_nuc_fits() {
    for (int k = 0; k < inappnucs; ++k)
        xnuc[k].cur_length = dovodu ? static_cast<double>(xnuc[k].internal_steps) : 0.0;
}

// Gives the root its final rows by copying its down-pass rows. nuc_finalpass_costs reads slot 1 of
// the ancestor, so this must come after the root's join and before the final pass of its children.
void nuc_root_final_setup() {
    const int root = ntax;
    for (int k = 0; k < inappnucs; ++k)
        nuc_copy_complex_arrays(k, nucpem[root].set[0][k], nucpem[root].set[1][k],
                                nucwkcostmat[root].cost[0][k], nucwkcostmat[root].cost[1][k]);
}

void nuc_clear_final_sets(int n) {
    // Terminals have no slot 1 arrays, so there is nothing to clear and the pointer may not be
    // followed.
    if (n < ntax) return;
    for (int k = 0; k < inappnucs; ++k)
        std::memset(nucpem[n].set[1][k], 0,
                    sizeof(uint32_t) * static_cast<size_t>(std::max(xnuc[k].num_words, 0)));
}

void nuc_swap_terminal_rows(int a, int b) {
    // Inside a sector only the sector's records change: the whole tables' records are the
    // whole tree's terminals.
    std::swap(nucpem[a].set[0], nucpem[b].set[0]);
    std::swap(nucwkcostmat[a].cost[0], nucwkcostmat[b].cost[0]);
    if (nucpem == nucpemsect) return;
    std::swap(nucpembas[a].set[0], nucpembas[b].set[0]);
    std::swap(nuccostmat[a].cost[0], nuccostmat[b].cost[0]);
}

void nuc_clear_prelim_sets(int n) {
    for (int k = 0; k < inappnucs; ++k)
        std::memset(nucpem[n].set[0][k], 0,
                    sizeof(uint32_t) * static_cast<size_t>(std::max(xnuc[k].num_words, 0)));
}

// Keeps the lengths as whole numbers in one shared buffer: a second save overwrites the first, and
// a fractional length comes back from nuc_restore_lengths rounded.
void nuc_save_lengths() {
    for (int k = 0; k < inappnucs; ++k)
        nuctbrbufsteps[k] = static_cast<int32_t>(std::lround(xnuc[k].cur_length));
}

void nuc_restore_lengths() {
    for (int k = 0; k < inappnucs; ++k) xnuc[k].cur_length = nuctbrbufsteps[k];
}

// The down-pass join of complex k: the node's rows from its two children's, and the
// children's branch costs (bl, br; left alone when null). Returns the amount taken.
uint32_t nuc_join(int k, uint32_t* sn, uint32_t* dn, const uint32_t* sl, const uint32_t* dl,
                  const uint32_t* sr, const uint32_t* dr, uint32_t* bl, uint32_t* br, bool root) {
    // A state shared by both children costs nothing at the node. Otherwise each state is charged
    // the least cost of reaching the left child plus that of reaching the right, and the smallest
    // sum is taken off and returned, so that the node's row holds only the excess over its best
    // state.
    const xnuc_rec& x = xnuc[k];
    const int S = x.num_states, W = x.num_words;
    bool common = false;
    for (int w = 0; w < W; ++w) common |= (sn[w] = sl[w] & sr[w]) != 0;
    // With a shared state the minimum is already 0 and stays there; the other states then keep
    // their full sums as excess.
    uint32_t m = common ? 0 : NUC_CAP;
    for (int s = 0; s < S; ++s) {
        if (nuc_has(sn, s)) {
            dn[s] = 0;
            // bl and br are given or left out together, so testing one is enough.
            if (bl) bl[s] = br[s] = 0;
            continue;
        }
        const uint32_t L = nuc_row_min(x.cost_rows[s], dl, S);
        const uint32_t R = nuc_row_min(x.cost_rows[s], dr, S);
        dn[s] = L + R;
        if (bl) {
            bl[s] = L;
            br[s] = R;
        }
        m = std::min(m, L + R);
    }
    // Summed costs of 3, 2, 5 without a shared state give m = 2, a row of 1, 0, 3 and a set of
    // state 1 alone. After a shared state m is 0, and a further state joins the set only if its
    // own sum is 0.
    for (int s = 0; s < S; ++s)
        if (!(dn[s] -= m)) nuc_add(sn, s);
    // At the root a flag of 2 or more also charges for agreeing with node 0; this comes last
    // because it works on the finished row.
    if (root && x.root_flag >= 2) m += nuc_root_restrict(k, sn, dn);
    return m;
}


// Joins the children's rows into node n for every complex, so both children must be done first. It
// returns the node's own cost summed over complexes, adds the same amounts to the complexes'
// lengths, and leaves in the children's slot 2 the branch costs that the final pass starts from.
int32_t nuc_lookdn_costs(int n, int track) {
    const int l = lef[n], r = rig[n];
    // Starts from the children's subtotals; the loop adds this node's share for the complexes with
    // a root flag, and only when track is set.
    if (have_asym_nuclei) x_lookdn_cost[n] = x_lookdn_cost[l] + x_lookdn_cost[r];
    // While fusing prepares a tree the branch rows hold the other tree's copy.
    const bool branches = !prepare_fusing;
    // Per-node step counts of the fusing tree, kept only under dovodu; null switches them off in
    // the loop.
    int32_t** fused = prepare_fusing && dovodu ? nucfuse_indsteps : nullptr;
    int64_t total = 0;
    for (int k = 0; k < inappnucs; ++k) {
        xnuc_rec& x = xnuc[k];
        const uint32_t m =
            nuc_join(k, nucpem[n].set[0][k], nucwkcostmat[n].cost[0][k], nucpem[l].set[0][k],
                     nucwkcostmat[l].cost[0][k], nucpem[r].set[0][k], nucwkcostmat[r].cost[0][k],
                     branches ? nucwkcostmat[l].cost[2][k] : nullptr,
                     branches ? nucwkcostmat[r].cost[2][k] : nullptr, n == ntax);
        total += m;
        if (x.root_flag && track) {
            if (x_lookdn_cost) x_lookdn_cost[n] += static_cast<int32_t>(m);
            if (nuclookdn_indcost)
                nuclookdn_indcost[n][k] =
                    nuclookdn_indcost[l][k] + nuclookdn_indcost[r][k] + static_cast<int32_t>(m);
        }
        if (fused) fused[n][k] = fused[l][k] + fused[r][k] + static_cast<int32_t>(m);
        x.cur_length += m;
    }
    return static_cast<int32_t>(total);
}

// Saves each node's down-pass rows in slot 2 before another tree's down-pass overwrites slot 0.
// That later pass must run with prepare_fusing set, or its branch costs would replace the saved
// ones.
void nuc_fuse_keep_rows() {
    for (int v = hinod - 1; v >= 0; --v)
        for (int k = 0; k < inappnucs; ++k)
            nuc_copy_complex_arrays(k, nucpem[v].set[0][k], nucpem[v].set[2][k],
                                    nucwkcostmat[v].cost[0][k], nucwkcostmat[v].cost[2][k]);
}

// Puts the rows saved for node b into slot 1 of node a, where nuc_fuse_junction looks for an
// internal node's rows. Node a must be internal, as terminals have no slot 1.
void nuc_fuse_take_clade(int a, int b) {
    for (int k = 0; k < inappnucs; ++k)
        nuc_copy_complex_arrays(k, nucpem[b].set[2][k], nucpem[a].set[1][k],
                                nucwkcostmat[b].cost[2][k], nucwkcostmat[a].cost[1][k]);
}

// Joins the exchanged clade at x with its sister and writes the result to slot 1 of p, leaving the
// tree's own rows in slot 0 intact. Since slot 1 is also where an internal x is read, the change
// can be carried rootward by calling again with p as x. Lengths are updated only when sister_steps
// is given.
int32_t nuc_fuse_junction(int x, int p, const int32_t* sister_steps) {
    const int s = sis[x], slot = x >= ntax ? 1 : 0;
    int64_t total = 0;
    for (int k = 0; k < inappnucs; ++k) {
        const uint32_t m = nuc_join(k, nucpem[p].set[1][k], nucwkcostmat[p].cost[1][k],
                                    nucpem[x].set[slot][k], nucwkcostmat[x].cost[slot][k],
                                    nucpem[s].set[0][k], nucwkcostmat[s].cost[0][k], nullptr,
                                    nullptr, p == ntax);
        total += m;
        if (sister_steps) xnuc[k].cur_length += sister_steps[k] + static_cast<double>(m);
    }
    return static_cast<int32_t>(total);
}

// Turns the ancestor's final costs into this node's: for each state, the extra cost of the tree
// when the node (slot 1) or its branch (slot 2) has that state. States of extra cost 0 form the
// sets. The ancestor must be finished first, and a terminal gets the branch rows only.
void nuc_finalpass_costs(int n, int cluster_flag, const int32_t* anc) {
    const int p = anc[n];
    const bool internal = n >= ntax;
    for (int k = 0; k < inappnucs; ++k) {
        const xnuc_rec& x = xnuc[k];
        const int S = x.num_states, W = x.num_words;
        if (S <= 0) continue;
        const uint32_t* P = nucwkcostmat[p].cost[1][k];
        uint32_t* s2 = nucpem[n].set[2][k];
        uint32_t* G = nucwkcostmat[n].cost[2][k];
        // Slot 2 is both input and output: the down-pass left the branch costs there and the
        // results replace them. The copy keeps the input readable, and a second final pass needs a
        // new down-pass before it.
        std::memcpy(nuctmpun, G, sizeof(uint32_t) * static_cast<size_t>(S));
        std::memset(s2, 0, sizeof(uint32_t) * static_cast<size_t>(W));
        std::fill(G, G + S, NUC_CAP);
        uint32_t* s1 = internal ? nucpem[n].set[1][k] : nullptr;
        uint32_t* F = internal ? nucwkcostmat[n].cost[1][k] : nullptr;
        const uint32_t* D = nucwkcostmat[n].cost[0][k];
        if (internal) {
            std::memset(s1, 0, sizeof(uint32_t) * static_cast<size_t>(W));
            std::fill(F, F + S, NUC_CAP);
        }
        for (int t = 0; t < S; ++t) {
            const int32_t* krow = x.cost_rows[t];
            const int32_t pt = static_cast<int32_t>(P[t]);
            uint32_t v = NUC_CAP, u = NUC_CAP;
            for (int s = 0; s < S; ++s) {
                // For ancestor state t, the cost of each state s is its cost below plus the change
                // from t to s; v and u are the least of these, to be subtracted so that only the
                // excess counts.
                nucbufun[s] = nuctmpun[s] + static_cast<uint32_t>(krow[s]);
                v = std::min(v, nucbufun[s]);
                if (internal) {
                    nuctmpup[s] = D[s] + static_cast<uint32_t>(krow[s]);
                    u = std::min(u, nuctmpup[s]);
                }
            }
            for (int s = 0; s < S; ++s) {
                // The excess added to pt is at least 0, so a state already cheaper than pt cannot
                // improve and is skipped.
                const bool g_open = pt <= static_cast<int32_t>(G[s]);
                const bool f_open = internal && pt <= static_cast<int32_t>(F[s]);
                if (!g_open && !f_open) continue;
                if (internal) {
                    // Example with unit change costs, ancestor costs 0, 2 and node costs 1, 0: for
                    // t = 0 both sums are 1, u is 1, and both states get 0 and enter the set. For
                    // t = 1, pt is 2, above both results, so neither is tried again.
                    const int32_t f = pt + static_cast<int32_t>(nuctmpup[s] - u);
                    if (f < static_cast<int32_t>(F[s])) {
                        F[s] = static_cast<uint32_t>(f);
                        if (!f) nuc_add(s1, s);
                    }
                }
                const int32_t g = pt + static_cast<int32_t>(nucbufun[s] - v);
                if (g < static_cast<int32_t>(G[s])) {
                    G[s] = static_cast<uint32_t>(g);
                    if (!g) nuc_add(s2, s);
                }
            }
        }
    }
    // The cluster takes slot 2, so this waits until the loop has finished it for the complexes.
    if (cluster_flag && inappnucs) nuc_cluster_add_node(n);
}

namespace {

// One complex's test of a branch: fb the ancestor's final set, fa the node's final set and pa
// its preliminary set, W words each.
bool sets_support(int mode, const uint32_t* fa, const uint32_t* pa, const uint32_t* fb, int W) {
    // Mode 1 asks whether the ancestor has a state outside the node's preliminary set, mode 2
    // whether the final sets differ, mode 3 whether they share no state. With fa 011, pa 001 and
    // fb 110 in binary, modes 1 and 2 hold, but mode 3 fails on the shared middle bit.
    bool met = false, differ = false, beyond = false;
    for (int w = 0; w < W; ++w) {
        met |= (fa[w] & fb[w]) != 0;
        differ |= fa[w] != fb[w];
        beyond |= (fb[w] & ~pa[w]) != 0;
    }
    return (mode == 1 && beyond) || (mode == 2 && differ) || (mode == 3 && !met);
}

bool is_ambaln_complex(int k) { return nucis_ambaln && nucis_ambaln[k]; }

}  // namespace

// Tests the branch from ancestor b to node a and stops at the first complex that supports it. A
// terminal's slot 0 set serves as its final set too; b must be internal because its slot 1 is
// read.
int nuc_branch_supported(int mode, int a, int b) {
    if (mode < 1 || mode > 3) return 0;
    for (int k = 0; k < inappnucs; ++k) {
        const uint32_t* pa = nucpem[a].set[0][k];
        const uint32_t* fa = a >= ntax ? nucpem[a].set[1][k] : pa;
        if (sets_support(mode, fa, pa, nucpem[b].set[1][k], xnuc[k].num_words)) return 1;
    }
    return 0;
}

uint8_t* nucis_ambaln = nullptr;
uint32_t*** tmpbuf_xmat = nullptr;

void ambaln_keep_preliminary_sets() {
    // Cleared before the tests, so that an early return leaves no sets of an earlier tree for mode
    // 1 to read.
    tmpbuf_xmat = nullptr;
    if (!nucis_ambaln || !xcost_matrix || !xmatrix) return;
    tmpbuf_xmat = ram_low_array_zero<uint32_t**>(static_cast<uint64_t>(inappnucs));
    for (int k = 0; k < inappnucs; ++k) {
        if (!is_ambaln_complex(k)) continue;
        const int S = xnuc[k].num_states, W = (S + 31) / 32;
        tmpbuf_xmat[k] = ram_rows_of<uint32_t>(nodz, std::max(W, 1), true);
        for (int n = 0; n < nodz && S > 0; ++n) {
            const int32_t* row = xcost_matrix[k][n];
            // A node's set is made of the states at the row's least cost: costs 4, 2, 2 give bits
            // 1 and 2. The loop's test on S keeps min_element from being read on an empty row.
            const int32_t least = *std::min_element(row, row + S);
            for (int s = 0; s < S; ++s)
                if (row[s] == least) tmpbuf_xmat[k][n][s >> 5] |= 1u << (s & 31);
        }
    }
}

int ambaln_branch_supported(int mode, int a, int b) {
    if (mode < 1 || mode > 3 || !xmatrix) return 0;
    for (int k = 0; k < inappnucs; ++k) {
        if (!is_ambaln_complex(k)) continue;
        const uint32_t* fa = xmatrix[k][a];
        const uint32_t* pa = fa;
        if (mode == 1) {
            // Without the preliminary sets of rule 1 the complex cannot tell.
            if (!tmpbuf_xmat || !tmpbuf_xmat[k]) continue;
            pa = tmpbuf_xmat[k][a];
        }
        if (sets_support(mode, fa, pa, xmatrix[k][b], (xnuc[k].num_states + 31) / 32)) return 1;
    }
    return 0;
}

int nuc_xmatrix_setup(int code, int node, int ancestor) {
    return ambaln_branch_supported(code, node, ancestor);
}

// Sums over the flagged complexes the cheapest change from a state of the ancestor to a state of
// the node. With the ancestor in state 0, the node in 1 or 2, and costs of 3 and 2 for those
// changes, the complex adds 2. Rows of the cost matrix are the ancestor's states, so swapping the
// arguments can change the result when costs are asymmetric.
int ambaln_branch_cost(int node, int anc) {
    int64_t sum = 0;
    if (!xmatrix) return 0;
    for (int k = 0; k < inappnucs; ++k) {
        if (!is_ambaln_complex(k)) continue;
        const xnuc_rec& x = xnuc[k];
        const uint32_t* from = xmatrix[k][anc];
        const uint32_t* to = xmatrix[k][node];
        int32_t least = 2147483647;
        for (int t = 0; t < x.num_states; ++t) {
            if (!((from[t >> 5] >> (t & 31)) & 1u)) continue;
            for (int s = 0; s < x.num_states; ++s)
                if (((to[s >> 5] >> (s & 31)) & 1u) && x.cost_rows[t][s] < least)
                    least = x.cost_rows[t][s];
        }
        // Two nodes of a scored tree always hold some state; an empty set adds nothing.
        if (least != 2147483647) sum += least;
    }
    return static_cast<int>(sum);
}

// Copies a set row and its cost row together so that they stay in step. In each pair the source
// comes before the destination, and the two may not overlap.
void nuc_copy_complex_arrays(int k, const uint32_t* src_set, uint32_t* dst_set,
                             const uint32_t* src_cost, uint32_t* dst_cost) {
    const xnuc_rec& x = xnuc[k];
    std::memcpy(dst_set, src_set, sizeof(uint32_t) * static_cast<size_t>(x.num_words));
    std::memcpy(dst_cost, src_cost, sizeof(uint32_t) * static_cast<size_t>(x.num_states));
}

}  // namespace zem
