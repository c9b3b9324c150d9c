// The perturbation swapper (swap_perturb): for each clip, in a random order, one acceptable TBR
// move is applied at once, so that the tree wanders among equally good trees or, flagged,
// drifts to worse ones. The scans of a clip are the TBR swapper's; nothing allocates here.
#include "search/perturb.h"
#include "search/working_tree.h"
#include "weights/autowt.h"
#include "data/costs.h"
#include "data/minmax.h"
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "interp/errors.h"
#include "interp/progress.h"
#include "links/nuc_search.h"
#include "search/constraint_state.h"
#include "search/node_clusters.h"
#include "search/perturb_internal.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/tbr_internal.h"
#include "trees/treebuf.h"
#include "weights/onclip_diff.h"
#include "weights/weights.h"
#include <algorithm>
#include <cstdlib>

namespace zem {

double dftxfactor = 3.0;
int single_tree_island = 0;

using tbr::st;

namespace {

// The excess that the worse moves taken so far have accumulated (never below 0).
double perturb_excess = 0;

// Its destructor clears the search marks on every way out of swap_perturb, so it is declared
// before perturb_setup sets them.
struct perturb_scope {
    ~perturb_scope() {
        set_in_search(0);
        st.perturb = 0;
    }
};

}  // namespace

void tbr::onclip_total_for(int x, int s) {
    const double limit = relative_suboptimal;
    // Zeroed only around the fill and put back at once, because perturb_accepts tests each worse
    // move against the real limit.
    if (limit >= 1.0) relative_suboptimal = 0;
    fill_onclip_diff(x, s);
    relative_suboptimal = limit;
}

// A better or equal place always passes. A worse one draws one random number, then must pass both
// on cost and on relative fit difference. With dftxfactor 3, delta 1 and a draw of 50, p is
// 50/100*4 = 2 at excess 0, but 50/500*4 = 0.4 at excess 2, so accumulated worsening makes further
// worsening harder. A draw of 0 gives p = 0.
bool tbr::perturb_accepts(double cost, int t, int q) {
    if (lm_perturb_active()) return lm_perturb_accepts(cost, t, q);
    const double delta = cost - onclip_total;
    if (delta > 0) {
        const int r = std::rand();
        const double p = (r % 100) / ((2 * perturb_excess + delta) * 100.0) * (1.0 + dftxfactor);
        if (delta / cost > p) return false;
        const double rfd = relative_fit_difference ? relative_fit_difference(q, t) : 0.0;
        if (rfd > relative_suboptimal || rfd > p) return false;
    }
    // Improvements pay the excess back: from 2, a delta of -3 leaves 0, not -1.
    perturb_excess = std::max(0.0, perturb_excess + delta);
    return true;
}

void tbr::perturb_setup(int32_t* tree, int flag, void (*score)(int32_t*)) {
    set_current_tree(tree);
    set_in_search(1);
    // The reset must come before the score callback, which writes st.best into this state.
    st = tbr::swap_state{};
    st.tree = tree;
    st.limited = -1;
    st.perturb = flag ? 2 : 1;
    st.asym = tbr::asymmetric_costs();
    score(tree);
    if (st.asym && (dovodu || track_asym_indcosts)) save_presplit_steps();
    if (flag && xiw_shares_in_use()) xiw_set_fit();
    if (use_constraints) constraint_tree_states(tree);
    suboptimal_limit = 1e10;
    random_order_masked(hinod, ladd, 0, nullptr);
    report_interval = st.asym ? 3 : 15;
    ensure_saved_moves(hinod);
}

// The refusals come before clip_node, so after false the tree is whole and the caller has nothing
// to put back.
bool tbr::perturb_clip(int32_t* tree, int x, reopt_fn reopt, int& s, int& a0) {
    if (x == ntax) return false;
    count_clip_rearrangements(x);
    if (use_treeconstraints && use_constraints && tbr::pinned_by_tree_constraint(tree, x))
        return false;
    // Read before the clip, while x still has its sister.
    s = sis[x];
    clip_node(x);
    a0 = x < ntax ? x : rig[x];
    reopt(s, x);
    if (use_constraints) constraint_steps_move(s, x);
    if (s == 0) update_cluster_sets();
    return true;
}

// The destination and rooting start at the clip's own place. If the scan finds nothing they stay
// there, which is how perturb_loop knows to put the clip back.
void tbr::perturb_scan(int x, int s, int a0) {
    int32_t* const saved_numpist = numpist;
    int32_t* const saved_nucnumpist = nucnumpist;
    if (st.asym) {
        if (dovodu || (track_asym_indcosts && s != 0)) clip_cost_sankoff(x);
        st.base_bound = eval_bound;
        rfd_clip_node = x;
    }
    st.x = x;
    st.s = st.d = s;
    st.r0 = st.r = a0;
    // So small a clip has no other rooting to try, so only destinations are scanned.
    if (tnodsize[x] <= 2)
        tbr::spr_scan();
    else
        tbr::tbr_scan();
    if (st.asym) {
        numpist = saved_numpist;
        nucnumpist = saved_nucnumpist;
    }
}

// Refreshes what perturb_setup derived from the starting tree, under the same conditions; the two
// must stay in step.
void tbr::perturb_moved(int32_t* tree, int flag) {
    if (st.asym && (dovodu || track_asym_indcosts)) save_presplit_steps();
    if (flag && xiw_shares_in_use()) xiw_set_fit();
    if (use_constraints) constraint_tree_states(tree);
}

namespace {

// The plain form of the clip loop (perturb_internal.h): a candidate within the acceptance
// tolerance of the clip's own place, the move applied as TBR swapping applies it.
struct plain_perturb {
    static constexpr int fewest_nodes = 2;
    bool continuous_bound;
    double own = 0;

    // The loop's count starts at 1, so with 10 nodes a fruitless pass is nine clips, entries 1 to
    // 9 of the drawn order.
    static int pass_length() { return hinod; }
    void bound(int x, int s, int) {
        own = tbr::clip_own_cost(x, s, st.asym);
        clip_cost = own;
        // With own cost 5 and tolerance 0, continuous characters raise the bound to 5.999, letting
        // through places worse by a fraction of a step.
        eval_bound = accept_tolerance + own + (continuous_bound ? 0.999 : 0.0);
    }
    static void kept() {}
    bool move(int32_t* tree, int x, int r, int d, tbr::reopt_fn reopt, bool last) const {
        if (last) {
            reroot_clipped(r, x);
            paste_node(x, d);
            return false;
        }
        // Only the difference between the new and old place changes the score: best 100, own 7 and
        // clip_cost 9 give 102.
        const double expected = st.best + (clip_cost - own);
        st.best = tbr::apply_clip_move(tree, x, r, d, expected, reopt, true);
        return true;
    }
};

}  // namespace

double swap_perturb(int32_t* tree, int flag, int max_moves, int giveup) {
    if (doautowt) {
        autowt_perturb_swap(tree, flag, max_moves, giveup);
        return autowt_current;
    }
    if (actlandnc) return swap_perturb_landmarks(tree, flag, max_moves, giveup);
    single_tree_island = 0;
    select_cluster_reassign();
    perturb_scope scope;
    tbr::perturb_setup(tree, flag, [](int32_t* t) { st.best = tree_score_final(t); });
    // Set before the loop, since each clip's bound adds it; 0 keeps an unflagged call from
    // drifting to worse trees.
    accept_tolerance = flag ? suboptimal : 0;
    const tbr::reopt_fn reopt = ands_in_use ? reopt_path_clusters : reopt_path_paste;
    // The excess outlives a call, so it is cleared here to keep one run's drift from affecting the
    // next.
    perturb_excess = 0;
    plain_perturb form{num_cont && !dovodu};
    tbr::perturb_loop(form, tree, flag, max_moves, giveup, reopt);
    return 0;
}

}  // namespace zem
