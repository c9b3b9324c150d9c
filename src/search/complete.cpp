// Completion of partial trees and re-adding of clipped subtrees: the partial tree is optimized
// once in full, then every missing piece is placed by the Wagner scan (bounded evaluation,
// joint test of the two children of a node, up/down or random visiting order) without stopping
// at a branch of cost 0, and only its path to the root is re-optimized.
#include "search/complete.h"
#include "data/data.h"
#include "engine/evaluators.h"
#include "engine/kernels.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "interp/errors.h"
#include "interp/startup.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include "links/links.h"
#include "links/nuc_search.h"
#include "interp/progress.h"
#include "search/constraint_state.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/wagner.h"
#include "search/wagner_internal.h"
#include "search/working_tree.h"
#include "trees/random_order.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <algorithm>
#include <cstdlib>

namespace zem {

using namespace wagner_build;

namespace {

// The implied-weighting evaluators of an insertion, as a Wagner build installs them.
void install_insertion_evaluators() {
    if (!dovodu) return;
    ins_cost_fixed_fn =
        xdovodu_stat ? kernels_in_use.ins_cost_xiw_fixed : kernels_in_use.ins_cost_iw_fixed;
    numpist = numpistbas;
}

// A progress row every 25 insertions past the 150th; true when the user stopped.
bool insertion_progress(int k) {
    if (k <= 150 || k % 25 != 0) return false;
    search_report_wagner();
    return userstop != 0;
}

// Keeps the landmark error margin of the caller and sets it to 0 for the while.
struct errmarg_scope {
    double kept = plandsch_errmarg;
    errmarg_scope() { plandsch_errmarg = 0; }
    ~errmarg_scope() { plandsch_errmarg = kept; }
    errmarg_scope(const errmarg_scope&) = delete;
    errmarg_scope& operator=(const errmarg_scope&) = delete;
};

// The builds score the new pieces' own sets, not a rerooted clip.
struct not_in_search_scope {
    int32_t kept = engine_in_search;
    not_in_search_scope() { engine_in_search = 0; }
    ~not_in_search_scope() { engine_in_search = kept; }
    not_in_search_scope(const not_in_search_scope&) = delete;
    not_in_search_scope& operator=(const not_in_search_scope&) = delete;
};

void scan_children(int t, int n, bool left_first, best_place& best) {
    const int c1 = left_first ? lef[n] : rig[n];
    const int c2 = left_first ? rig[n] : lef[n];
    if (!both_children_fit(t, c1, c2)) return;
    try_branch(t, c1, best);
    try_branch(t, c2, best);
}

// The cheapest branch for the piece t (its preliminary sets the clip set) among the branches
// of the attached tree: the branch above s0 first, then the candidate nodes in a random order
// of their current list or in the up/down order.
best_place cheapest_branch(int t, bool random_insertion) {
    eval_bound = NO_COST;
    const int s0 = sis[0];
    best_place best = first_candidate(t, s0);
    const int count = list_candidate_nodes(t, s0);
    if (random_insertion) {
        // The order is drawn over the list as it stands (it grows with every piece added).
        const int kept_seed = ranseed;
        ranseed = -1;
        random_order(count, xrandseq, 0, -1);
        ranseed = kept_seed;
        const bool left_first = std::rand() % 2 != 0;
        for (int k = 0; k < count; ++k) scan_children(t, waglist[xrandseq[k]], left_first, best);
    } else if (std::rand() % 2 == 0) {
        for (int k = 0; k < count; ++k) scan_children(t, waglist[k], true, best);
    } else {
        const best_place first = best;
        const double first_bar = first_candidate_bar(first.cost);
        eval_bound = NO_COST;
        best = {NO_COST, -1};
        for (int k = count - 1; k >= 0; --k) scan_children(t, waglist[k], true, best);
        if (best.cost > first_bar || best.node < 0) best = first;
    }
    return best;
}

}  // namespace

int absent_taxa(const int32_t* tree) {
    int n = 0;
    for (int t = 0; t < ntax; ++t) n += tree[t] == 0;
    return n;
}

int complete_tree_score(int32_t* tree) {
    engine_tree = tree;
    for (int v = 0; v < hinod; ++v) sis[v] = -1;
    anc_to_lrs(tree);
    const int m = make_nodlist(nodlist);
    reset_step_counters();
    if (inappnucs > 0) reset_nuc_fits();
    if (nc8) {
        const downpass_member_fn member = packed_member();
        for (int i = m - 1; i >= 0; --i) member(nodlist[i]);
    }
    if (have_unpacked) {
        continuous_length = 0;
        for (int i = m - 1; i >= 0; --i) downpass_node_unpacked(nodlist[i]);
    }
    if (dovodu) implied_fit();
    std::copy_n(pem[ntax].set[0], char_cells, pem[ntax].set[1]);
    if (have_unpacked) sankoff_root_setup();
    auto final_pass = [&](void (*pass)(int)) {
        for (int i = 1; i < m; ++i) pass(nodlist[i]);
        for (int t = ntax - 1; t >= 0; --t)
            if (tree[t] != 0) pass(t);
    };
    if (nc8) final_pass(kernels_in_use.finalpass_node);
    if (have_unpacked) final_pass(finalpass_node_wide);
    // The missing taxa go where the partial tree's landmark positions say.
    if (actlandnc) lm_partial_tree_positions(nodlist, tree);
    return m;
}

void complete_trees(int32_t* tree) {
    if (outgroup != 0) error_exit("Cannot complete trees with an outgroup other than first taxon");
    if (use_constraints && (cncneg || use_treeconstraints))
        error_exit("Sorry, cannot complete trees with constraints");
    errmarg_scope margin;
    not_in_search_scope scope;
    engine_tree = tree;
    random_order(ntax, ladd, 0, 0);
    complete_tree_score(tree);
    // The positive constraint counts of the partial tree; each insertion keeps them current.
    if (use_constraints && cncpos) constraint_tree_counts();
    if (use_constraints) constraint_completion_setup();
    const int inner = tree[ntax] - ntax - 1;
    int visit_count = inner;
    if (xrandom_addseq) random_order(inner, xrandseq, 0, -1);
    install_insertion_evaluators();
    for (int k = 1; k < ntax; ++k) {
        if (insertion_progress(k)) return;
        if (tree[ladd[k]] != 0) continue;
        add_taxon(tree, k, xrandom_addseq != 0, visit_count, ADD_COMPLETING);
    }
}

void rebuild_readd(int32_t* tree, const int32_t* list, int n) {
    not_in_search_scope scope;
    engine_tree = tree;
    score_tree_htu_order(tree);
    install_insertion_evaluators();
    plandsch_errmarg = 0;
    for (int k = 0; k < n; ++k) {
        if (insertion_progress(k)) break;
        const int t = list[k];
        if (t < 0) continue;
        clip_set_words = pem[t].set[0];
        // The positions of the tree as it grows, the carried nodes of the pieces put back too.
        if (actlandnc) lm_refine_htus_fermat(tree);
        const best_place best = cheapest_branch(t, xrandom_addseq != 0);
        // The carried node a takes b's place, with the piece first and b second.
        const int a = tree[t], b = best.node, g = tree[b], bs = sis[b];
        if (lef[g] == b)
            lef[g] = a;
        else
            rig[g] = a;
        tree[a] = g;
        sis[a] = bs;
        sis[bs] = a;
        tree[b] = a;
        lef[a] = t;
        rig[a] = b;
        sis[t] = b;
        sis[b] = t;
        if (dovodu) join_steps_iw(t, b);
        reopt_path(t);
    }
    plandsch_errmarg = 0;
}

}  // namespace zem
