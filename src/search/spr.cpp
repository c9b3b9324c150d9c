// SPR swapping of the working tree: every subtree in turn is clipped and tried, with its own
// rooting, on every branch of the rest, walking the tree from the root and testing both
// children of a node at once; the best better branch is taken. Moves go only through the
// working-tree primitives; nothing here prints except the progress rows and the final check.
#include "data/data.h"
#include "data/minmax.h"
#include "engine/collapse.h"
#include "engine/evaluators.h"
#include "engine/kernels.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "search/constraint_state.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/spr_internal.h"
#include "search/swappers.h"
#include "search/tbr_internal.h"
#include "search/working_tree.h"
#include "trees/random_order.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include "weights/autowt.h"
#include <cmath>
#include <vector>

namespace zem {

namespace {

// suboptimal has its entry value again however the swap ends.
struct keep_suboptimal {
    double saved;
    keep_suboptimal() : saved(suboptimal) {}
    ~keep_suboptimal() { suboptimal = saved; }
};

bool buffer_full() { return trees_in_mem == maxtrees; }

}  // namespace

// The clip cost: x joined again to the branch above its former sister s, the subtree keeping
// its rooting. Under implied weighting the join's steps leave the step counters here, and the
// fit this saves is the cost.
double spr_clip_cost(int x, int s) {
    eval_bound = EVAL_NO_BOUND;
    clip_set_words = pem[x].set[0];
    branch_set_words = pem[s].set[3];
    return clip_join_cost(x, s);
}

double clip_join_cost(int x, int s) {
    if (dovodu && xdovodu_stat) {
        kernels_in_use.clip_steps_xiw();
        if (have_unpacked) xiw_eval_wide(x, s);
    } else if (dovodu) {
        kernels_in_use.clip_steps_iw();
        if (have_unpacked) clip_steps_iw_wide(x, s);
    } else {
        ins_cost_fixed_fn();
        if (have_unpacked) unpacked_ins_cost_fixed_fn(x, s, 0);
    }
    return eval_cost;
}

// Both children of v at once: the characters whose states in x share nothing with the union
// of the two branch sets add to either join, so a failure rules out both.
bool spr_pair_fits(int x, int l, int r) {
    ins_cost_fn(pem[x].set[0], pem[l].set[3], pem[r].set[3]);
    if (eval_done && have_unpacked) unpacked_ins_cost_fn(x, l, r);
    return eval_done != 0;
}

// x (prepared in clip_set_words) joined to the branch above c, within eval_bound.
bool spr_branch_fits(int x, int c) {
    branch_set_words = pem[c].set[3];
    ins_cost_fixed_fn();
    if (eval_done && have_unpacked) unpacked_ins_cost_fixed_fn(x, c, 0);
    if (eval_done && use_matconstraints && !insertion_keeps_constraints(x, c)) eval_done = 0;
    return eval_done != 0;
}

int spr_clip_for_walk(int x, int s, int* excluded) {
    clip_node(x);
    int start = ntax;
    *excluded = -1;
    if (use_constraints) {
        start = move_keeps_constraints(s, x, excluded);
        if (*excluded == 0) *excluded = -1;
        if (start == 0) {
            paste_node(x, s);
            constraint_paste_steps(s, x, 0);
            return 0;
        }
    }
    reopt_path(s);
    clip_cost = spr_clip_cost(x, s);
    eval_bound = tbr::clip_bound();
    return start;
}

double spr_swap(int32_t* tree, int first_tree, int mode) {
    if (tbr_distlim && !doautowt) return tbr_swap_limited(tree, first_tree, mode, 0);
    keep_suboptimal restore;
    if (mode == 0) suboptimal = 0;
    if (!swapcollapse)
        xreports = report_status + xreport_status_trees + xreport_status_reps + xreport_status_time;

    // Hand-overs to the swappers of other data and settings.
    if (doautowt) return autowt_swap(tree, first_tree, mode, 0);
    // Landmark characters: the landmark swapper with SPR moves.
    if (actlandnc) return tbr_swap_landmarks(tree, first_tree, mode, 0);

    // ---- Set-up ----
    set_current_tree(tree);
    // The evaluators and the joins must see the clipped subtree's own preliminary sets, not
    // a rerooting.
    set_in_search(0);
    join_uses_branch_set = 0;
    double best = tree_score_final(tree);
    if (dovodu && tbr::asymmetric_costs()) save_presplit_steps();
    if (use_constraints) constraint_tree_states(tree);
    const bool collecting = mode > 0;
    const bool set_shares = xiw_shares_in_use();
    if (set_shares) xiw_set_fit();
    set_accept_tolerance(mode < 0 ? 0 : mode, buffer_full() ? 1 : 0, best);
    ensure_saved_moves(hinod);
    if (swapcollapse) {
        if (swapcollapse_exlist) build_swapcollapse_exlist();
        compute_distoroot();
        saved_moves_hook = mark_swapcollapse_path;
    } else if (collecting && quick_collapse && collapse_level) {
        compute_distoroot();
        schcollapser(tree, nodsuprt);
    }
    report_interval = 10;
    if (tbr::asymmetric_costs()) report_interval = 2;
    if (ntax <= 49 && ntax == realntax) report_interval = 2;
    std::vector<int> order;
    if (randomize_clipping_sequence && hinod > 0) {
        order.resize(static_cast<size_t>(hinod));
        random_order(hinod, order.data(), 0, 0);
    }
    const int root = ntax;

    // ---- Clip loop ----
    int i = 0, k = 1;
    int stop_request = 0;
    while (k < hinod) {
        if (i % report_interval == 0 && !swapcollapse) {
            search_report(best, 0);
            if (userstop) break;
        }
        if (++i >= hinod) i = 1;
        const int x = order.empty() ? i : order[static_cast<size_t>(i)];
        const int a = tree[x];
        // A child of the root leaves node 0 alone; below a root child whose other child is a
        // terminal, the rest would have a single branch.
        if (x == root || x == 0 || a == root || (tree[a] == root && sis[x] < ntax) ||
            excluded_from_clipping(x)) {
            ++k;
            continue;
        }
        const int s = sis[x];
        count_rearrangs(static_cast<uint64_t>(2 * (ntax - tnodsize[x]) - 3));
        int excluded = -1;
        const int start = spr_clip_for_walk(x, s, &excluded);
        if (start == 0) {
            ++k;
            continue;
        }
        const double cost = clip_cost;
        if (suboptimal > 0 && relative_suboptimal > 0 &&
            (swapcollapse || (collecting && !buffer_full())))
            fill_onclip_diff(x, s);

        int d = s;
        saved_move_rec* end = gooddest;
        saved_move_rec* first_better = nullptr;
        const bool walk = swapcollapse || cost != 0 || (collecting && !buffer_full());
        if (walk) {
            clip_set_words = pem[x].set[0];
            int listed = 0;
            nodlist[listed++] = start;
            for (int w = 0; w < listed; ++w) {
                const int v = nodlist[w];
                int l = lef[v], r = rig[v];
                if (l == excluded) l = 0;
                if (r == excluded) r = 0;
                if (l > root && (w == 0 ? spr_walk_enters_first(l, start) : spr_walk_enters(l, x)))
                    nodlist[listed++] = l;
                if (r > root && (w == 0 ? spr_walk_enters_first(r, start) : spr_walk_enters(r, x)))
                    nodlist[listed++] = r;
                if (!spr_pair_fits(x, l, r)) continue;
                for (const int c : {l, r}) {
                    if (c == 0 || !spr_branch_fits(x, c)) continue;
                    const double c_cost = eval_cost;
                    if ((collecting || dovodu) && c != s) {
                        end->score = best - (clip_cost - c_cost);
                        end->destination = c;
                        // The last strictly better record is the move applied: the hook
                        // keeps no record worse than it.
                        if (c_cost < clip_cost && !swapcollapse) first_better = end;
                        ++end;
                    }
                    if (c_cost < clip_cost && !swapcollapse && c != s) {
                        if (!dovodu) best -= clip_cost - c_cost;
                        clip_cost = c_cost;
                        eval_bound = c_cost + accept_tolerance;
                        d = c;
                    }
                }
            }
        }

        // ---- Records ----
        if (end > gooddest) {
            // The hand-over of an improvement found while collecting equal trees.
            auto improved = [&] {
                keep_suboptimal_trees(first_tree, best);
                set_accept_tolerance2(buffer_full() ? 1 : 0, best);
                // With the tree being swapped out of the buffer, a full buffer takes the
                // better tree in place of its worst.
                if (first_better &&
                    (buffer_full() || (now_being_swapped >= 0 &&
                                       best + suboptimal < treechk[now_being_swapped].score))) {
                    if (store_equal_move(first_better, x, x, s, first_tree))
                        stop_request = 1;
                    else
                        first_better->destination = -1;
                }
            };
            auto call_hook = [&] {
                if ((!buffer_full() || swapcollapse) && saved_moves_hook)
                    if (saved_moves_hook(end, first_better, x, x, s)) stop_request = 1;
            };
            if (!dovodu) {
                if (collecting) {
                    if (d != s && !swapcollapse) improved();
                    call_hook();
                }
            } else {
                saved_move_rec* best_record = nullptr;
                int best_destination = s;
                const double fit =
                    best_destination_iw(end, &best_record, x, &best_destination, best);
                if (fit < best && best_record && !swapcollapse) {
                    d = best_destination;
                    best = fit;
                    first_better = best_record;
                    if (collecting) {
                        improved();
                        call_hook();
                    }
                } else {
                    d = s;
                    if (collecting) call_hook();
                }
            }
        }

        // ---- The move (or x back at its place) ----
        if (d != s) {
            if (!collecting) ++acceprearrangs;
            update_nodesize_move(x, s, d);
            k = collecting ? 0 : 1;
        }
        paste_node(x, d);
        if (collecting && stop_request) break;
        if (dovodu) {
            join_steps_iw(x, d);
            // The shares of the tree as it now stands, for the next clip.
            if (d != s && set_shares) xiw_set_fit();
        }
        reopt_path(d);
        if (collecting && quick_collapse && d != s && collapse_level) {
            compute_distoroot();
            schcollapser(tree, nodsuprt);
        }
        if (use_constraints) constraint_paste_steps(d, x, d != s ? 1 : 0);
        ++k;
    }

    // ---- End: the score of the tree must be the one the moves promised ----
    const double score = tree_score_plain(tree);
    clip_cost = score;
    suboptimal = restore.saved;
    if (std::fabs(score - best) > 1e-8)
        error_printf("\nInternal error in SPR calculations, expected %.10f, is %.10f", best, score);
    return score;
}

}  // namespace zem
