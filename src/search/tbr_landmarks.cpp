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
    if (eval_cost < clip_cost && !swapcollapse && !st.first_better) st.first_better = rec;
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

using tbr::and_skip_marks;
using tbr::buffer_full;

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

// tbr: 1 TBR moves, 0 SPR moves; limited: the move-limited lists (tbr_distlim) are used.
double run_landmark_swap(int32_t* tree, int first_tree, int mode, int tbr, bool limited) {
    warned_change_of_minimum = 0;
    xreports = ntax == realntax && !swapcollapse ? report_status + xreport_status_reps +
                                                       xreport_status_time + xreport_status_trees
                                                 : 0;
    if (dyno_errmarg) lm_errmon_reset_dyn();
    if (!limited) select_cluster_reassign();

    lm_swap_scope scope;
    const int root = ntax;
    const int skip_request = skipclips;
    skipclips = 0;
    set_current_tree(tree);
    const bool random_order_on = tbr::order_clips(tbr::clip_order);
    set_in_search(1);
    st = tbr::swap_state{};
    st.landmarks = true;
    st.limited = limited ? tbr : -1;
    st.tree = tree;
    st.first_tree = first_tree;
    st.best = rescore_whole(tree);
    if (skip_request) and_skip_marks();
    st.asym = tbr::asymmetric_costs();
    if (st.asym && (dovodu || track_asym_indcosts)) save_presplit_steps();

    int c = 0, k = 1;
    if (use_constraints) constraint_tree_states(tree);
    // SPR moves never skip the small clips; a negative mode of SPR keeps one tree.
    bool small_clips_skipped = mode < 0 && tbr == 1;
    if (small_clips_skipped && !random_order_on) {
        c = ntax;
        k = ntax - 1;
    }
    if (mode == 0 || (mode < 0 && (!random_order_on || tbr == 0))) {
        if (tbr == 1 || mode == 0) {
            scope.restore_suboptimal = true;
            suboptimal = 0;
        }
        set_accept_tolerance(0, buffer_full() ? 1 : 0, st.best);
        st.collecting = false;
    } else {
        set_accept_tolerance(mode, buffer_full() ? 1 : 0, st.best);
        st.collecting = true;
        if (quick_collapse && collapse_level) {
            compute_distoroot();
            schcollapser(tree, nodsuprt);
        }
    }
    // The limit only comes down: a suboptimal tree being swapped does not widen the range of
    // the command.
    if (suboptimal != 0) suboptimal_limit = std::min(suboptimal_limit, suboptimal + st.best + 1e-7);
    if (swapcollapse) tbr::set_swapcollapse_hook(st.best);
    const tbr::reopt_fn reopt = limited       ? reopt_path_paste_nocl
                                : ands_in_use ? reopt_path_clusters
                                              : reopt_path_paste;
    if (limited) tbr::prepare_limit_lists();
    const bool set_shares = xiw_shares_in_use();
    if (set_shares) xiw_set_fit();
    ensure_saved_moves(hinod);
    int32_t* const saved_numpist = numpist;
    int32_t* const saved_nucnumpist = nucnumpist;
    char marking_text[64];

    // ---- Clip loop ----
    int pos = 1;
    while (k < hinod) {
        // The stages of the error margin: a new margin, and a whole pass of clips under it.
        if (numstages_plandsch_errmarg && at_stage_plandsch_errmarg < numstages_plandsch_errmarg)
            k = advance_errmarg_stage(k);
        if (!swapcollapse) {
            search_report(st.best, 0);
        } else if (now_marking_tree >= 0) {
            std::snprintf(marking_text, sizeof marking_text, "Swapping %i", now_marking_tree);
            report_progress(k, hinod, marking_text);
        }
        if (userstop) break;
        int x;
        if (prearranglist) {
            x = prearranglist[pos];
            if (++pos >= hinod) pos = 1;
        } else {
            x = c + 1;
            if (x >= hinod) x = 1;
            c = x;
        }
        if (x == 0 || x == root || (skip_request && !skipcliplist[x])) {
            ++k;
            continue;
        }
        if (!limited) {
            if (tbr == 1)
                count_clip_rearrangements(x);
            else
                count_rearrangs(static_cast<uint64_t>(std::max(1, 2 * (ntax - tnodsize[x]) - 3)));
        }
        if ((small_clips_skipped && tnodsize[x] < 3) || excluded_from_clipping(x)) {
            ++k;
            continue;
        }
        if (use_treeconstraints && use_constraints && tbr::pinned_by_tree_constraint(tree, x)) {
            ++k;
            continue;
        }

        // ---- Clip ----
        const int s = tbr::begin_clip(x, reopt, limited);
        eval_bound = accept_tolerance + clip_cost;
        onedimdec = clip_cost;
        onedimdiv = onedimwhole - onedimdec;
        twodimdec = lm_clip_estimate(tree, x, s);
        twodimdiv = twodimwhole - twodimdec;
        eval_cost += twodimdec;
        eval_bound += twodimdec;
        clip_cost += twodimdec;
        tbr::clip_differences(x, s);

        if (limited) {
            tbr::limited_scan(tbr::limit_dist.data(), tbr::limit_mark.data(),
                              tbr::limit_path.data(), true);
        } else if (tbr == 0 || tnodsize[x] < 3) {
            tbr::spr_scan();
        } else {
            tbr::tbr_scan();
        }
        if (st.asym) {
            numpist = saved_numpist;
            nucnumpist = saved_nucnumpist;
        }

        if (st.d == s && st.r == st.r0) {
            tbr::put_clip_back(x, s, reopt, !limited);
            ++k;
            continue;
        }

        // ---- The better move: x rerooted at r, onto the branch above d ----
        const int r = st.r, d = st.d;
        const double expected = st.best;
        if (st.collecting && st.stop_request) {
            reroot_clipped(r, x);
            paste_node(x, d);
            st.best = rescore_whole(tree);
            break;
        }
        if (!st.collecting) ++acceprearrangs;
        reroot_clipped(r, x);
        paste_node(x, d);
        const double now = rescore_whole(tree);
        clip_cost = now;
        if (skip_request) and_skip_marks();
        if (set_shares) xiw_set_fit();
        if (std::fabs(now - expected) > 1e-11)
            report_moved_tree(x, r, d, now, expected, limited ? tbr : -1);
        st.best = now;
        if (suboptimal != 0) suboptimal_limit = std::min(suboptimal_limit, suboptimal + now + 1e-7);
        if (st.asym && (dovodu || track_asym_indcosts)) save_presplit_steps();
        if (use_constraints) constraint_tree_states(tree);
        if (st.collecting && quick_collapse && collapse_level) {
            compute_distoroot();
            schcollapser(tree, nodsuprt);
        }
        small_clips_skipped = false;
        k = st.collecting ? 1 : 2;
    }

    // ---- End ----
    set_in_search(0);
    lm_errmarg_last_stage();
    prearranglist = nullptr;
    const double score = tree_score_plain(tree);
    clip_cost = score;
    scope.put_back_suboptimal();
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
    return score;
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
