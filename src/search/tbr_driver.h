// The clip loop of TBR swapping, shared by the plain swapper (tbr.cpp) and the landmark swapper
// (tbr_landmarks.cpp): set-up, the clips in order, the application of a better move and the
// final check, with what differs passed in as a form (a class of a few inlined hooks, chosen
// at compile time, so that the plain loop runs as if written alone). Internal to those files.
#pragma once
#include "data/costs.h"
#include "data/data.h"
#include "data/minmax.h"
#include "engine/collapse.h"
#include "engine/scoring.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "search/bremer_bound.h"
#include "search/constraint_state.h"
#include "search/node_clusters.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/swappers.h"
#include "search/tbr_internal.h"
#include "search/working_tree.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <algorithm>
#include <cstdint>

namespace zem::tbr {

// With "zapswap" a slave clips only its share of the nodes: myslavenum, myslavenum +
// num_psisters, and so on.
inline bool other_sisters_clip(int x) {
    return zapswap && num_psisters > 0 && (x < myslavenum || (x - myslavenum) % num_psisters != 0);
}

inline void set_xreports() {
    xreports = ntax == realntax && !swapcollapse ? report_status + xreport_status_reps +
                                                       xreport_status_time + xreport_status_trees
                                                 : 0;
}

// The clip loop of one swap of tree, once the caller has reassigned the clusters and set the
// reports. tbr: 1 TBR moves, 0 SPR moves (the landmark swapper only); limited: the
// move-limited lists (tbr_distlim) are used. A form F gives:
//   landmarks        whether candidates carry landmark estimates (st.landmarks)
//   scope            what the swap changes for its duration, put back however it ends
//   rescore(tree)    the tree's whole score
//   begin_loop(reopt, limited)  the last of the set-up, before the first clip
//   report(k, pos, c)  the progress row before the next clip (may move k); false: stop
//   clip(x, reopt, tbr, limited)  the clip of x and the scan of its moves (scan_clip's contract)
//   apply(tree, x, r, d, expected, reopt, limited)  applies the move; returns the new clip_cost
//   taken()          false: the move applied scored no better, and apply put the tree back
//   checked(x, r, d, expected, tbr)  the score after the move, a mismatch printed (tbr: -1
//                    unless move-limited)
//   end_loop()       right after the loop
//   finish(score)    the check of the final score
template <class F>
double run_clip_loop(F& form, int32_t* tree, int first_tree, int mode, int tbr, bool limited) {
    constexpr bool L = F::landmarks;
    typename F::scope scope;
    const int root = ntax;

    // ---- Set-up ----
    const int skip_request = skipclips;
    skipclips = 0;
    set_current_tree(tree);
    const bool random_order_on = order_clips(clip_order);
    set_in_search(1);
    st = swap_state{};
    st.landmarks = L;
    st.limited = limited ? tbr : -1;
    st.tree = tree;
    st.first_tree = first_tree;
    st.best = form.rescore(tree);
    if (skip_request) and_skip_marks();
    st.asym = asymmetric_costs();
    if constexpr (!L) report_interval = st.asym || (ntax <= 49 && ntax == realntax) ? 2 : 10;
    if (st.asym && (dovodu || track_asym_indcosts)) save_presplit_steps();

    int c = 0, k = 1;
    if (use_constraints) constraint_tree_states(tree);
    // SPR moves never skip the small clips; a negative mode of SPR keeps one tree.
    bool small_clips_skipped = mode < 0 && (!L || tbr == 1);
    if (small_clips_skipped && !random_order_on) {
        c = ntax;
        k = ntax - 1;
    }
    if (mode == 0 || (mode < 0 && (!random_order_on || (L && tbr == 0)))) {
        if (!L || tbr == 1 || mode == 0) {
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
    if constexpr (L)
        if (suboptimal != 0)
            suboptimal_limit = std::min(suboptimal_limit, suboptimal + st.best + 1e-7);
    if (swapcollapse) set_swapcollapse_hook(st.best);
    if constexpr (!L)
        if (user_cuts_for_report) report_interval = user_cuts_for_report;
    const reopt_fn reopt = limited       ? reopt_path_paste_nocl
                           : ands_in_use ? reopt_path_clusters
                                         : reopt_path_paste;
    // The limited moves use lists of their own: every node in cluster 0, and a distance per
    // node.
    if (limited) prepare_limit_lists();
    // Extended implied weighting: the set members' shares of the tree being swapped, which the
    // relative fit differences compare; again after every move applied.
    const bool set_shares = xiw_shares_in_use();
    if (set_shares) xiw_set_fit();
    ensure_saved_moves(hinod);
    form.begin_loop(reopt, limited);

    // ---- Clip loop ----
    int pos = 1;
    while (k < hinod) {
        if (!form.report(k, pos, c)) break;
        int x;
        if (prearranglist) {
            x = prearranglist[pos];
            if (++pos >= hinod) pos = 1;
        } else {
            x = c + 1;
            if (x >= hinod) x = 1;
            c = x;
        }
        // Node 0 and the root never move.
        if (x == 0 || x == root || (skip_request && !skipcliplist[x]) || other_sisters_clip(x)) {
            ++k;
            continue;
        }
        if (!limited) {
            if (!L || tbr == 1)
                count_clip_rearrangements(x);
            else
                count_rearrangs(static_cast<uint64_t>(std::max(1, 2 * (ntax - tnodsize[x]) - 3)));
        }
        if ((small_clips_skipped && tnodsize[x] < 3) || excluded_from_clipping(x) ||
            (!L && bremer_clip_skipped(x))) {
            ++k;
            continue;
        }
        if (use_treeconstraints && use_constraints && pinned_by_tree_constraint(tree, x)) {
            ++k;
            continue;
        }

        // ---- Clip ----
        const int s = form.clip(x, reopt, tbr, limited);
        if (st.d == s && st.r == st.r0) {
            put_clip_back(x, s, reopt, !limited);
            ++k;
            continue;
        }

        // ---- The better move: x rerooted at r, onto the branch above d ----
        const int r = st.r, d = st.d;
        const double expected = st.best;
        if (st.collecting && st.stop_request) {
            reroot_clipped(r, x);
            paste_node(x, d);
            if constexpr (L) st.best = form.rescore(tree);
            break;
        }
        clip_cost = form.apply(tree, x, r, d, expected, reopt, limited);
        if (!form.taken()) {
            // The move scored no better than the tree once made: the form has put the tree
            // back, and the next clip follows.
            st.best = clip_cost;
            ++k;
            continue;
        }
        if (!st.collecting) ++acceprearrangs;
        if (skip_request) and_skip_marks();
        if (set_shares) xiw_set_fit();
        const double now = form.checked(x, r, d, expected, limited ? tbr : -1);
        st.best = now;
        if constexpr (L)
            if (suboptimal != 0)
                suboptimal_limit = std::min(suboptimal_limit, suboptimal + now + 1e-7);
        if (st.asym && (dovodu || track_asym_indcosts)) save_presplit_steps();
        if (use_constraints) constraint_tree_states(tree);
        if (st.collecting && quick_collapse && collapse_level) {
            compute_distoroot();
            schcollapser(tree, nodsuprt);
        }
        small_clips_skipped = false;
        k = st.collecting || (!L && dovodu && st.asym) ? 1 : 2;
    }

    // ---- End ----
    set_in_search(0);
    form.end_loop();
    prearranglist = nullptr;
    const double score = tree_score_plain(tree);
    clip_cost = score;
    scope.put_back_suboptimal();
    form.finish(score);
    return score;
}

}  // namespace zem::tbr
