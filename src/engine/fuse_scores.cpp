// Scores that tree fusing and rebuilding need: a tree's score with the steps of every subtree
// recorded (and each node's branch values turned into its down-pass values), the rerooting of
// a tree at another taxon position with the exchange of the packed data of the two terminals,
// and the passes of a pruned tree in the order of htulist with the unused nodes emptied. No
// allocation, no output but the two refusals of the rerooting.
#include "data/data.h"
#include "engine/complex_state.h"
#include "engine/evaluators.h"
#include "engine/frame_tree_form.h"
#include "engine/kernels.h"
#include "engine/landmark_pass_state.h"
#include "engine/nucleotide_search.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "engine/search_frame_state.h"
#include "engine/weighting_state.h"
#include "interp/errors.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cstring>
#include <utility>

namespace zem {

namespace {

// The Sankoff characters of the row tables in order, each with its number of states.
template <class F> void each_sankoff_character(F&& f) {
    for (int k = 0; k < num_sankoff_chars; ++k)
        f(k, static_cast<int>(indcc[sankoff_slot_at(k, belowsan, ncsan16)].states));
}

// Terminals 0 and t change places in the working tree and its ancestor vector: each takes the
// other's parent and sister.
void exchange_terminal_places(int32_t* tree, int t) {
    const int p0 = tree[0], pt = tree[t];
    auto relink = [](int parent, int from, int to) {
        if (lef[parent] == from)
            lef[parent] = to;
        else
            rig[parent] = to;
    };
    if (p0 == pt) {
        std::swap(lef[p0], rig[p0]);
        return;
    }
    relink(p0, 0, t);
    relink(pt, t, 0);
    const int s0 = sis[0], st = sis[t];
    sis[0] = st;
    sis[st] = 0;
    sis[t] = s0;
    sis[s0] = t;
    tree[0] = pt;
    tree[t] = p0;
}

}  // namespace

double prepare_fuse_steps(int32_t* tree, int copy, int32_t* sizes) {
    anc_to_lrs(tree);
    engine_tree = tree;
    const downpass_member_fn packed = dovodu ? downpass_node_fuse : packed_member();
    const downpass_member_fn unpacked =
        dovodu ? downpass_node_unpacked_fuse : downpass_node_unpacked_fusetot;
    const int n = make_nodlist(nodlist);
    for (int v = hinod - 1; v >= ntax; --v) sizes[v] = tnodsize[v];
    int64_t steps = step_lag;
    prepare_fusing = 1;
    continuous_length = 0;
    if (inappnucs > 0) reset_nuc_fits();
    for (int i = n - 1; i >= 0; --i) {
        const int v = nodlist[i];
        fuse_steps[v] = fuse_steps[lef[v]] + fuse_steps[rig[v]];
        if (nc8) steps += packed(v);
        if (have_unpacked) steps += unpacked(v);
    }
    double score;
    if (dovodu) {
        score = fuse_steps_fit();
    } else {
        score = static_cast<double>(steps);
        // Steps forced by the new states of complexes are no homoplasy.
        if (inappnucs > 0) score -= total_xtomin;
        if (true_num_cont) score += continuous_length / 1000 + continuous_step_lag;
    }
    prepare_fusing = 0;
    if (!copy) return score;
    const size_t row_bytes = sizeof(uint32_t) * static_cast<size_t>(char_cells);
    if (inappnucs > 0) nuc_fuse_keep_rows();
    for (int v = hinod - 1; v >= 0; --v) {
        std::memcpy(pem[v].set[3], pem[v].set[0], row_bytes);
        if (num_sankoff_chars)
            each_sankoff_character([&](int k, int states) {
                std::memcpy(wkcostmat[v].row[2][k], wkcostmat[v].row[0][k],
                            sizeof(int32_t) * static_cast<size_t>(states));
            });
        if (num_cont)
            std::memcpy(contmat[v].set[2], contmat[v].set[0],
                        sizeof(uint32_t) * static_cast<size_t>(num_cont));
    }
    return score;
}

void fuse_reroot_check(int t, int32_t* tree, int exchange_data) {
    if (have_asymmetric || have_asym_nuclei)
        error_exit(
            "Sorry, cannot try different rerootings for fuses with Sankoff asymmetric costs");
    if (use_constraints)
        error_exit("Sorry, cannot try different rerootings for fuses with constraints");
    if (t == 0) return;
    engine_tree = tree;
    anc_to_lrs(tree);
    exchange_terminal_places(tree, t);
    search_frame_calls.reroot_clipped(0, ntax);
    // A taxon that was the root's other child leaves terminal 0 second.
    if (lef[ntax] != 0) std::swap(lef[ntax], rig[ntax]);
    if (exchange_data) search_frame_calls.swap_first_terminal_data(t);
}

void score_tree_htu_order(int32_t* tree) {
    engine_tree = tree;
    const downpass_member_fn member = packed_member();
    reset_step_counters();
    if (nc8)
        for (int i = ntax - 2; i >= 0; --i) member(htulist[i]);
    if (have_unpacked)
        for (int i = ntax - 2; i >= 0; --i) downpass_node_unpacked(htulist[i]);
    std::copy_n(pem[ntax].set[0], char_cells, pem[ntax].set[1]);
    if (have_unpacked) sankoff_root_setup();
    auto final_pass = [&](void (*pass)(int)) {
        for (int i = 1; i <= ntax - 2; ++i)
            if (tree[htulist[i]] != 0) pass(htulist[i]);
        for (int t = ntax - 1; t >= 0; --t)
            if (tree[t] != 0 && tree[tree[t]] != 0) pass(t);
    };
    if (nc8) final_pass(kernels_in_use.finalpass_node);
    if (have_unpacked) final_pass(finalpass_node_wide);
    // Landmark characters: the internal positions of the pruned tree, from which the re-added
    // taxa's insertions are estimated (an absent node points at itself for the moment).
    if (actlandnc > 0) {
        for (int i = 0; i < hinod; ++i)
            if (tree[i] == 0) tree[i] = i;
        const bool was_partial = lm_scoring_partial;
        lm_scoring_partial = true;
        landmark_pass_calls.search_tree_score(htulist, tree, 1, 1);
        lm_scoring_partial = was_partial;
        for (int i = 0; i < hinod; ++i)
            if (tree[i] == i) tree[i] = 0;
    }
    for (int v = ntax; v < hinod; ++v)
        if (tree[v] == 0) score_tree_htu_order_nodes(v);
}

void score_tree_htu_order_nodes(int v) {
    const size_t row_bytes = sizeof(uint32_t) * static_cast<size_t>(char_cells);
    std::memset(pem[v].set[0], 0, row_bytes);
    std::memset(pem[v].set[1], 0, row_bytes);
    if (!have_unpacked) return;
    if (num_sankoff_chars)
        each_sankoff_character([&](int k, int states) {
            const size_t bytes = sizeof(int32_t) * static_cast<size_t>(states);
            std::memset(wkcostmat[v].row[0][k], 0xff, bytes);
            std::memset(wkcostmat[v].row[1][k], 0xff, bytes);
        });
    for (int j = 0; j < num_cont; ++j) contmat[v].set[0][j] = contmat[v].set[1][j] = 0;
}

}  // namespace zem
