// The perturbation swapper with landmark characters: the clip loop of swap_perturb, with every
// candidate judged on its discrete cost plus the landmark estimate of its place, and a
// candidate taken only once its landmark score on the moved tree is known exactly (also one
// taken on its estimate alone, so that the excess and the current score follow exact scores).
// Every applied move is re-scored in full. No output but progress rows.
#include "data/costs.h"
#include "engine/evaluators.h"
#include "engine/scoring.h"
#include "interp/progress.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include "links/nuc_search.h"
#include "search/constraint_state.h"
#include "search/node_clusters.h"
#include "search/perturb.h"
#include "search/perturb_internal.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/tbr_internal.h"
#include "search/working_tree.h"
#include "trees/treebuf.h"
#include "weights/onclip_diff.h"
#include "weights/weights.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zem {

using tbr::st;

namespace {

// The state of the running landmark perturbation; `on` only inside swap_perturb_landmarks.
struct lm_perturb_state {
    bool on = false;
    int flag = 0;
    double current = 0;   // the exact score of the tree being perturbed
    double discrete = 0;  // its discrete part
    double own = 0;       // the clip's discrete cost at its own place
    double own_land = 0;  // the landmark estimate of that place (twodimdec)
    double limit = 0;     // unflagged: the most a candidate's tree may score
    double excess = 0;    // flagged: D, the worsening accumulated (never below 0)
    double tolerance = 0;
};
lm_perturb_state lmp;

struct lm_perturb_scope {
    double margin = plandsch_errmarg;
    ~lm_perturb_scope() {
        set_in_search(0);
        st.perturb = 0;
        lmp.on = false;
        plandsch_errmarg = margin;
    }
};

// The whole score of the tree and its discrete part (the landmark part is what the score
// left in twodimwhole).
void lm_score_current(int32_t* tree) {
    lmp.current = st.best = tree_score_final(tree);
    lmp.discrete = lmp.current - twodimwhole;
}

// The exact score of the tree that the clipped st.x, attached by q, gives on the branch above t
// (discrete cost of the place `cost`).
double lm_exact_move(double cost, int t, int q) {
    ganc = st.tree;
    // Support marks in the slot of the first saved move (none is saved while perturbing): slot 0
    // stays the working tree's.
    const double land = lm_search_score_subtree(q, t, st.x, 1);
    ganc = nullptr;
    return lmp.discrete - lmp.own + cost + land;
}

// The unflagged factor of the current score a candidate's tree may reach after m moves.
double lm_wander_factor(int moves) { return moves < 15 ? 1.015 - moves / 1000.0 : 1.001; }

}  // namespace

bool tbr::lm_perturb_active() { return lmp.on; }

bool tbr::lm_perturb_accepts(double cost, int t, int q) {
    const int x = st.x;
    // Without the flag a move whose estimate floor already exceeds the limit is refused before
    // its estimate (with the flag every candidate draws its random number).
    double floor;
    if (!lmp.flag && lm_move_estimate_floor(st.tree, x, q, t, floor)) {
        const double reach = lmp.current - (lmp.own + lmp.own_land) + cost + floor;
        if (lmp.limit < reach - 1e-9 * (std::fabs(lmp.limit) + 1)) return false;
    }
    const double land = lm_move_estimate(st.tree, x, q, t);
    const double place = cost + land;
    // The tree the estimate gives: the divided tree (the current one less the clip's own
    // place) with the clip at the new place.
    const double estimate = lmp.current - (lmp.own + lmp.own_land) + place;
    double exact;
    if (!lmp.flag) {
        lm_copy_node_positions(x, st.tree[x]);
        if (estimate > lmp.limit) return false;
        exact = lm_exact_move(cost, t, q);
        if (exact > lmp.limit) return false;
        // Later candidates of the clip must do as well as this one.
        lmp.limit = exact;
        accept_tolerance = exact - lmp.current + lmp.own + lmp.own_land - cost;
        return true;
    }
    const double delta = place - (lmp.own + lmp.own_land);
    if (delta > 0) {
        const int R = std::rand();
        const double p = (R % 100) / ((3 * lmp.excess + delta) * 100.0) * (1.0 + dftxfactor);
        double rel = delta / place;
        if (rel <= relative_suboptimal) {
            lm_score_bounds();
            rel = relative_fit_difference ? relative_fit_difference(q, t) : 0.0;
        }
        lm_copy_node_positions(x, st.tree[x]);
        if (rel > p) return false;
        exact = lm_exact_move(cost, t, q);
        lm_score_change_totals(gooddest);
        curlandup = gooddest->land_up;
        curlanddn = gooddest->land_dn;
        const double rfd = relative_fit_difference ? relative_fit_difference(q, t) : 0.0;
        if (rfd > p) return false;
    } else {
        lm_copy_node_positions(x, st.tree[x]);
        exact = lm_exact_move(cost, t, q);
    }
    lmp.excess = std::max(0.0, lmp.excess + exact - lmp.current);
    lmp.current = exact;
    accept_tolerance = land + lmp.tolerance;
    return true;
}

namespace {

// The landmark form of the clip loop (perturb_internal.h): the clip's own place with its
// landmark estimate, the bound from the limit of the tree's score, and every move applied by a
// paste and a full re-scoring.
struct landmark_perturb {
    static constexpr int fewest_nodes = 12;
    int flag;
    int fruitless_limit;

    int pass_length() const { return fruitless_limit; }
    void bound(int x, int s, int moves) const {
        lmp.own = tbr::clip_own_cost(x, s, st.asym);
        twodimdec = lmp.own_land = lm_clip_estimate(st.tree, x, s);
        clip_cost = lmp.own + lmp.own_land;
        lmp.limit = lmp.current * lm_wander_factor(moves);
        // The discrete cost of a candidate is at most its estimated place.
        eval_bound = flag ? lmp.tolerance + clip_cost : clip_cost + lmp.limit - lmp.current;
    }
    static void kept() { lmp.current = st.best; }
    static bool move(int32_t* tree, int x, int r, int d, tbr::reopt_fn, bool last) {
        reroot_clipped(r, x);
        paste_node(x, d);
        if (last) return false;  // the caller re-scores the tree
        lm_score_current(tree);
        recluster_tree();
        return true;
    }
};

}  // namespace

double swap_perturb_landmarks(int32_t* tree, int flag, int max_moves, int giveup) {
    single_tree_island = 0;
    select_cluster_reassign();
    lm_perturb_scope scope;
    if (flag) plandsch_errmarg = 0;
    lmp = lm_perturb_state{};
    lmp.flag = flag;
    lmp.tolerance = flag ? suboptimal : 0;
    tbr::perturb_setup(tree, flag, lm_score_current);
    // Every candidate within the bound goes through lm_perturb_accepts.
    st.perturb = 2;
    lmp.on = true;
    const tbr::reopt_fn reopt = ands_in_use ? reopt_path_clusters : reopt_path_paste;
    landmark_perturb form{flag, hinod / 6};
    tbr::perturb_loop(form, tree, flag, max_moves, giveup, reopt);
    return 0;
}

}  // namespace zem
