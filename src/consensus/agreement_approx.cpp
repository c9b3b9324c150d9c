// The approximate agreement subtree of binary trees: passes that take out, for every group of
// a listed tree that conflicts with a group of the reference tree, the smaller of the parts in
// conflict, until the consensus of the taxa left is settled; then the final touch, which puts
// back every taxon the trees still agree on. No output but progress; the user's seed is kept.
#include "consensus/agreement_state.h"
#include "data/data.h"
#include "interp/arena.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "trees/treebuf.h"
#include <bit>
#include <cstdlib>

namespace zem {

namespace {

int32_t* approx_nodes = nullptr;  // tree nodes inside the polytomy being worked
int approx_count = 0;
// Holds, per tree node, the number of the last walk that met it; raising approx_stamp_now unmarks
// them without clearing the array.
int32_t* approx_stamp = nullptr;
int approx_stamp_now = 0;
int32_t* approx_listed_index = nullptr;  // per stored tree: its place among the listed trees
uint32_t* approx_sets = nullptr;         // shared part, g-part, h-part
int* approx_order = nullptr;             // visiting order of the trees in a pass

// The nodes of tree t inside consensus node v, met climbing from each child's node up to the
// node matching v.
void polytomy_tree_nodes(int v, int t) {
    const int32_t* tree = mem_tree[t];
    int P = v == nt ? nt : gotogroup[t][v - nt];
    ++approx_stamp_now;
    approx_count = 0;
    for (int c = mast_first[v]; c >= 0; c = mast_next[c]) {
        int x = c < nt ? c : gotogroup[t][c - nt];
        // This child already sits at the node matching v, and climbing from it would leave the
        // polytomy.
        if (x == P) continue;
        for (int a = tree[x];; a = tree[a]) {
            // A node met from an earlier child has had its ancestors recorded up to P, so the
            // climb can stop.
            if (approx_stamp[a] == approx_stamp_now) break;
            approx_stamp[a] = approx_stamp_now;
            approx_nodes[approx_count++] = a;
            if (a == P || a == nt) break;
        }
    }
}

void approx_remove_taxa(const uint32_t* set) {
    for (int w = 0; w < mast_words; ++w) basmismsk[w] |= set[w];
}

// Compares the groups that tree t brings into the polytomy with each group of the reference tree
// and removes taxa until the pair no longer conflicts, except for ties that are left for a later
// pass.
void resolve_group_conflicts(int t, bool ties) {
    int k = approx_listed_index[t];
    if (k <= 0) return;
    int from = groups_after[k - 1];
    uint32_t* shared = approx_sets;
    uint32_t* gpart = approx_sets + mast_words;
    uint32_t* hpart = approx_sets + 2 * mast_words;
    for (int j = approx_count - 1; j >= 0; --j) {
        int x = approx_nodes[j];
        if (x == nt) continue;
        int g = gpis[t][x - nt];
        // Groups below from were known before this tree and groups below nitgs belong to the
        // reference, so only groups that first appear with tree t are worked on here.
        if (g < from || g < nitgs) continue;
        const uint32_t* gs = gbits_row(g);
        for (int h = 0; h < nitgs; ++h) {
            const uint32_t* hs = gbits_row(h);
            int ns = 0, ng = 0, nh = 0;
            for (int w = 0; w < mast_words; ++w) {
                // The mask is read anew for each h, so a removal made for one reference group
                // already counts for the next.
                uint32_t in = ~basmismsk[w];
                shared[w] = gs[w] & hs[w] & in;
                gpart[w] = gs[w] & ~hs[w] & in;
                hpart[w] = hs[w] & ~gs[w] & in;
                ns += std::popcount(shared[w]);
                ng += std::popcount(gpart[w]);
                nh += std::popcount(hpart[w]);
            }
            // Two groups conflict only if they overlap and each has taxa the other lacks; with one
            // part empty they are nested or disjoint.
            if (!ns || !ng || !nh) continue;
            // The smallest part goes. Parts shared 5, g 2, h 3 lose the g-part; shared 1, g 2, h 3
            // lose the shared taxon. With shared 4, g 2, h 2 the tie is left alone unless ties is
            // set, and then the h-part goes.
            if ((ng < nh ? ng : nh) <= ns) {
                if (ng < nh)
                    approx_remove_taxa(gpart);
                else if (ng > nh || ties)
                    approx_remove_taxa(hpart);
            } else {
                approx_remove_taxa(shared);
            }
        }
    }
}

// compared counts the trees so far with the reference and this one included. A reference group
// that was found in each of them has a count equal to compared, so a smaller count means that this
// tree lacks the group.
bool tree_agrees_masked(int i, int compared) {
    const int32_t* tree = mem_tree[i];
    for (int h = 0; h < nitgs; ++h) mast_groups[h].seen = 0;
    for (int x = nt + 1; x < tree[nt]; ++x) {
        int g = gpis[i][x - nt];
        int size = static_cast<int>(mast_groups[g].size);
        // Single taxa and the full set occur in any tree and say nothing about agreement.
        if (size < 2 || size >= taxa_left) continue;
        int h = find_reference_masked(g);
        if (h < 0) return false;
        // Several nodes can shrink to the same group once taxa are masked; the flag makes them
        // count once per tree.
        if (!mast_groups[h].seen) {
            mast_groups[h].seen = 1;
            ++mast_groups[h].count;
        }
    }
    for (int h = 0; h < nitgs; ++h) {
        int size = static_cast<int>(mast_groups[h].size);
        int count = static_cast<int>(mast_groups[h].count);
        if (size >= 2 && size < taxa_left && count > 0 && count < compared) return false;
    }
    return true;
}

int approx_removed_count() {
    int n = 0;
    for (int w = 0; w < mast_words; ++w) n += std::popcount(basmismsk[w]);
    return n;
}

}  // namespace

// Tests the taxa left after the current cuts on the listed trees, stopping at the first that
// disagrees. The cuts and group sizes must be brought up to date first, as the lookups rely on
// them.
int trees_agree_masked() {
    mast_apply_cuts(1);
    mask_group_sizes();
    for (int g = 0; g < mast_gcount; ++g) mast_groups[g].count = 1;
    // Reference groups that have become equal under the mask are represented by one of them; the
    // others get count 0 and are passed over in the final check.
    for (int j = 0; j < nitgs; ++j)
        if (find_reference_masked(j) != j) mast_groups[j].count = 0;
    int compared = 2;
    for (int i = 0; i < trees_in_mem; ++i) {
        if (tree_listed[i] < 1 || i == mast_reference) continue;
        if (!tree_agrees_masked(i, compared)) return 0;
        ++compared;
    }
    return 1;
}

void mast_approx_tables() {
    int T = trees_in_mem;
    uint64_t z = static_cast<uint64_t>(nodz);
    approx_nodes = ram_low_array<int32_t>(z);
    approx_stamp = ram_low_array_zero<int32_t>(z);
    approx_stamp_now = 0;
    approx_sets = ram_low_array<uint32_t>(3 * static_cast<uint64_t>(mast_words));
    approx_listed_index = ram_low_array<int32_t>(static_cast<uint64_t>(T));
    approx_order = ram_low_array<int>(static_cast<uint64_t>(T));
    int listed = 0;
    // With trees 0, 2 and 3 listed out of four, the entries become 0, -1, 1, 2. This place, not
    // the tree number, indexes groups_after.
    for (int i = 0; i < T; ++i) approx_listed_index[i] = tree_listed[i] >= 1 ? listed++ : -1;
}

// Each pass visits the trees in a new random order, since an early removal can spare later ones.
// Passes go on until the bounds settle or nothing more is removed.
void mast_postprocess() {
    int T = trees_in_mem;
    int* order = approx_order;
    int saved_seed = ranseed;
    seed_random();
    for (int pass = 0;; ++pass) {
        ranseed = std::rand();
        seed_random();
        random_order_masked(T, order, 0, nullptr);
        // The drawn seed is needed only for the ordering, so the user's value is put back at once.
        ranseed = saved_seed;
        int before = approx_removed_count();
        int total = mast_inner * T, count = 0;
        for (int i = mast_inner - 1; i >= 0; --i) {
            int v = mast_nodes[i];
            if (clip_combos[v].count > 0 || mast_nodfork[v] < 3) {
                count += T;
                continue;
            }
            if (T < 2) continue;
            for (int pos = 1; pos < T; ++pos) {
                report_progress(count++, total, "Post-processing");
                int t = order[pos];
                if (tree_listed[t] < 1 || t == mast_reference) continue;
                polytomy_tree_nodes(v, t);
                resolve_group_conflicts(t, pass > 0);
            }
        }
        // Only taxa without a mark get 2; an absent taxon keeps its 1.
        for (int t = 0; t < nt; ++t)
            if (mask_has(basmismsk, t) && !node_cut[t]) node_cut[t] = 2;
        clear_progress_line();
        rebuild_mast_masked(0);
        if (mast_size[nt] == mast_lower[nt] && mast_fully_decided()) break;
        // The first pass is exempt because it leaves ties standing, which the second pass may
        // break even if the first removed nothing.
        if (pass > 0 && approx_removed_count() == before) break;
    }
    ranseed = saved_seed;
}

// Tries the removed taxa one by one in taxon order. A taxon that fits stays in and takes part in
// the later tests, so the outcome depends on this order.
void mast_final_touch() {
    for (int t = 0; t < nt; ++t) {
        report_progress(t, nt, "Final touch");
        if (tobewiped[t]) continue;
        if (!node_cut[t] && !mask_has(basmismsk, t)) continue;
        node_cut[t] = 0;
        mask_clear(basmismsk, t);
        // On failure both the mark and the mask bit must return, since the next test reads the
        // cuts from them.
        if (!trees_agree_masked()) {
            node_cut[t] = 2;
            mask_set(basmismsk, t);
        }
    }
    rebuild_mast_masked(0);
    clear_progress_line();
}

}  // namespace zem
