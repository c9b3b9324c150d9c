// Swapping with landmark characters: the discrete scans of tbr_scan.cpp run as they are, each
// candidate they accept gets an estimate of its landmark cost, the promising ones are kept as
// records (refined locally when just short of the bound), and the records of every pass are
// scored exactly before a move is taken. Every move applied is followed by a full re-scoring,
// since the landmark positions change beyond the path of the move. Prints progress rows, the
// checks of a moved tree and the final check.
#include "data/costs.h"
#include "data/data.h"
#include "engine/collapse.h"
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include "links/nuc_search.h"
#include "search/constraint_state.h"
#include "search/node_clusters.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/swappers.h"
#include "search/tbr_driver.h"
#include "search/tbr_internal.h"
#include "search/working_tree.h"
#include "trees/random_order.h"
#include "trees/treebuf.h"
#include "weights/onclip_diff.h"
#include "weights/weights.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace zem {

// The discrete and landmark parts of the tree's score, of the clip in hand and of the
// candidate in hand (the landmark parts estimated).
double onedimwhole = 0, onedimdec = 0, onedimdiv = 0, onediminc = 0, twodiminc = 0;
int now_marking_tree = -1;

using tbr::st;

namespace tbr {

void lm_take_candidate(double cost, int t, int q, double reroot_cost) {
    const int32_t* tree = st.tree;
    const int x = st.x;
    onediminc = cost;
    const double limit = st.best + suboptimal;
    // A move whose floor already lies beyond every bound below is dropped without its
    // estimate: nothing the estimate writes is read for a dropped move.
    double floor;
    if (lm_move_estimate_floor(tree, x, q, t, floor)) {
        const double reach = onediminc + floor + twodimdiv + onedimdiv - floor * plandsch_errmarg;
        if (limit < reach - 1e-9 * (std::fabs(limit) + 1)) {
            twodiminc = floor;
            eval_cost = cost + floor;
            return;
        }
    }
    twodiminc = lm_move_estimate(tree, x, q, t);
    eval_cost = cost + twodiminc;
    const double est = onediminc + twodiminc + twodimdiv + onedimdiv;
    bool keep = true;
    // A place that costs nothing has no relative difference to judge it by: it is kept.
    if (suboptimal > 0 && st.collecting && relative_suboptimal > 0 && est > st.best &&
        eval_cost > 0) {
        double rel = (eval_cost - (onedimdec + twodimdec)) / eval_cost;
        if (rel <= relative_suboptimal && relative_fit_difference) {
            lm_score_bounds();
            rel = relative_fit_difference(q, t);
        }
        if (rel > relative_suboptimal) keep = false;
    }
    bool restore = true;
    if (keep && est > limit) {
        if (limit < est - twodiminc * plandsch_errmarg || max_refermat_depth == 0 ||
            max_refermat_iters == 0) {
            keep = false;
        } else {
            // Refinement restores the positions itself.
            restore = false;
            if (limit < est - lm_rescore_move(tree, x, q, t)) keep = false;
        }
    }
    if (restore) lm_copy_node_positions(x, tree[x]);
    if (!keep) return;
    saved_move_rec* rec = st.end++;
    rec->score = onediminc + onedimdiv;
    rec->aux[0] = est;
    rec->destination = t;
    // The record the hook gets is chosen by the exact scores of the pass (lm_hand_over): the
    // cheapest, the move the swap applies, as in the plain scans.
    // A better estimate tightens the bound by half its landmark part only: the estimate may
    // be short of the exact score.
    const double bounded = eval_cost + 0.5 * twodiminc;
    if (bounded < clip_cost && !swapcollapse) {
        st.d = t;
        st.r = q;
        clip_cost = bounded;
        eval_bound = bounded + accept_tolerance;
        if (st.asym) {
            st.base_bound = eval_bound;
            eval_bound -= reroot_cost;
        }
    }
}

void lm_hand_over(int attach, bool rerooting) {
    saved_move_rec* best_rec = nullptr;
    int best_dest = -1;
    const double exact = lm_rescore_candidates(st.tree, st.end, &best_rec, st.x, attach,
                                               &best_dest, st.collecting ? 1 : 0, st.best);
    eval_cost = exact;
    if (exact >= st.best || swapcollapse || !best_rec) {
        st.d = st.pass_d;
        st.r = st.pass_r;
        st.pass_improved = false;
        st.first_better = nullptr;
        return;
    }
    st.d = best_dest;
    st.r = rerooting ? attach : st.r0;
    st.best = exact;
    st.first_better = best_rec;
    st.pass_improved = true;
    if (suboptimal != 0) suboptimal_limit = std::min(suboptimal_limit, suboptimal + exact + 1e-7);
}

}  // namespace tbr

namespace {

// What a landmark swap changes for its own duration besides a plain swap's, put back however
// it ends.
struct lm_swap_scope : tbr::swap_scope {
    ~lm_swap_scope() {
        st.landmarks = false;
        lm_errmarg_last_stage();
    }
};

// The score of a full re-scoring, split into its discrete and landmark parts.
double rescore_whole(int32_t* tree) {
    const double score = tree_score_final(tree);
    onedimwhole = score - twodimwhole;
    return score;
}

void report_moved_tree(int x, int r, int d, double now, double expected, int tbr) {
    if (st.limited < 0 || tbr < 0)
        print_formatted("\nOOpps --- tbr-lmrk, move %i(%i) -> %i, score is %s", x, r, d,
                        score_text(now));
    else if (tbr == 1)
        print_formatted("\nOOpps --- tbr, move %i(%i) -> %i, score is %s", x, r, d,
                        score_text(now));
    else
        print_formatted("\nOOpps --- spr, move %i -> %i, score is %s", x, d, score_text(now));
    print_formatted(" error: %g", std::fabs(now - expected));
    print_newline();
}

// The landmark swapper's share of the clip loop (tbr_driver.h): the error margin's stages, the
// landmark estimate of each clip's own place, and a full re-scoring after every move.
struct landmark_form {
    static constexpr bool landmarks = true;
    using scope = lm_swap_scope;
    // The scans of asymmetric costs move these; each clip starts from the swap's.
    int32_t* saved_numpist = nullptr;
    int32_t* saved_nucnumpist = nullptr;
    double now = 0;
    // The working tree's score by its last full re-scoring; with asymmetric costs, the tree
    // and the suboptimal limit before the clip in hand, put back when its move is no better.
    double whole = 0;
    std::vector<int32_t> before_move;
    double limit_before = 0;
    bool move_taken = true;
    char marking_text[64];

    double rescore(int32_t* tree) { return whole = rescore_whole(tree); }
    void begin_loop(tbr::reopt_fn, bool) {
        saved_numpist = numpist;
        saved_nucnumpist = nucnumpist;
    }
    bool report(int& k, int, int) {
        // The stages of the error margin: a new margin, and a whole pass of clips under it.
        if (numstages_plandsch_errmarg && at_stage_plandsch_errmarg < numstages_plandsch_errmarg)
            k = advance_errmarg_stage(k);
        if (!swapcollapse) {
            search_report(st.best, 0);
        } else if (now_marking_tree >= 0) {
            std::snprintf(marking_text, sizeof marking_text, "Swapping %i", now_marking_tree);
            report_progress(k, hinod, marking_text);
        }
        return !userstop;
    }
    int clip(int x, tbr::reopt_fn reopt, int tbr, bool limited) {
        int32_t* const tree = st.tree;
        limit_before = suboptimal_limit;
        if (st.asym) before_move.assign(tree, tree + hinod);
        const int s = tbr::begin_clip(x, reopt, limited);
        eval_bound = tbr::clip_bound();
        onedimdec = clip_cost;
        onedimdiv = onedimwhole - onedimdec;
        twodimdec = lm_clip_estimate(tree, x, s);
        twodimdiv = twodimwhole - twodimdec;
        eval_cost += twodimdec;
        eval_bound += twodimdec;
        clip_cost += twodimdec;
        tbr::clip_differences(x, s);

        // A clip that costs nothing where it is (its landmark estimate included) cannot move
        // anywhere better when only better moves count and the costs are symmetric (the
        // limited scan still counts its rearrangements).
        const bool nothing_better =
            !swapcollapse && (!st.collecting || tbr::buffer_full()) && clip_cost == 0.0 && !st.asym;
        if (limited) {
            tbr::limited_scan(tbr::limit_dist.data(), tbr::limit_mark.data(),
                              tbr::limit_path.data(), !nothing_better);
        } else if (nothing_better) {
            return s;
        } else if (tbr == 0 || tnodsize[x] < 3) {
            tbr::spr_scan();
        } else {
            tbr::tbr_scan();
        }
        if (st.asym) {
            numpist = saved_numpist;
            nucnumpist = saved_nucnumpist;
        }
        return s;
    }
    // With asymmetric costs the discrete part of a candidate's score is an estimate, which
    // may promise a move that the full re-scoring finds no better: such a move is undone, else
    // the swap would go round between trees that only the estimates call better.
    double apply(int32_t* tree, int x, int r, int d, double, tbr::reopt_fn, bool) {
        reroot_clipped(r, x);
        paste_node(x, d);
        now = rescore_whole(tree);
        move_taken = !st.asym || now < whole - 1e-9 * (std::fabs(whole) + 1);
        if (!move_taken) {
            std::copy(before_move.begin(), before_move.end(), tree);
            now = rescore_whole(tree);
            suboptimal_limit = limit_before;
        }
        whole = now;
        return now;
    }
    bool taken() const { return move_taken; }
    double checked(int x, int r, int d, double expected, int tbr) const {
        if (std::fabs(now - expected) > 1e-11) report_moved_tree(x, r, d, now, expected, tbr);
        return now;
    }
    static void end_loop() { lm_errmarg_last_stage(); }
    static void finish(double score) {
        if (std::fabs(score - st.best) > 1e-8) {
            if (!warned_change_of_minimum)
                error_printf("\nInternal error in TBR calculations, expected %.10f, is %.10f",
                             st.best, score);
            char text[256];
            std::snprintf(text, sizeof text,
                          "\nThe score after finishing TBR was expected to be %.10f\nbut it is "
                          "%.10f, probably as a result of the\nchange during the search for the "
                          "minimum in some chars.",
                          st.best, score);
            warn_user(text);
        }
        if (swapcollapse) clear_progress_line();
    }
};

// tbr: 1 TBR moves, 0 SPR moves; limited: the move-limited lists (tbr_distlim) are used.
double run_landmark_swap(int32_t* tree, int first_tree, int mode, int tbr, bool limited) {
    warned_change_of_minimum = 0;
    tbr::set_xreports();
    if (dyno_errmarg) lm_errmon_reset_dyn();
    if (!limited) select_cluster_reassign();
    landmark_form form;
    return tbr::run_clip_loop(form, tree, first_tree, mode, tbr, limited);
}

}  // namespace

double tbr_swap_landmarks(int32_t* tree, int first_tree, int mode, int tbr) {
    if (tbr_distlim) return spr_tbr_swap(tree, first_tree, mode, tbr);
    return run_landmark_swap(tree, first_tree, mode, tbr, false);
}

double spr_tbr_swap(int32_t* tree, int first_tree, int mode, int tbr) {
    return run_landmark_swap(tree, first_tree, mode, tbr, true);
}

}  // namespace zem
