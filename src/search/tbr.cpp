// TBR swapping of the working tree: the acceptance tolerance of moves, the count of the
// rearrangements of one clip, the steps of a clip and of a move, and tbr_swap itself (the clip
// loop of tbr_driver.h in its plain form). The scans of one clip live in tbr_scan.cpp. Trees change
// only through the working-tree primitives; nothing here prints but progress rows and checks.
#include "data/costs.h"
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
#include "links/links.h"
#include "links/nuc_search.h"
#include "search/bremer_bound.h"
#include "search/node_clusters.h"
#include "search/constraint_state.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/spr_internal.h"
#include "search/tbr_driver.h"
#include "search/tbr_internal.h"
#include "search/working_tree.h"
#include "trees/random_order.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include "weights/autowt.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace zem {

namespace tbr {
swap_state st;
}  // namespace tbr

using tbr::st;

namespace {

// The tolerance of a swap that keeps one tree: only better moves under integer lengths, equal
// ones with continuous characters, a little more under implied weighting.
void tolerance_keep_one() {
    if (dovodu)
        accept_tolerance = 0.001;
    else if (actlandnc)
        accept_tolerance = 1.0;
    else if (num_cont)
        accept_tolerance = 0;
    else
        accept_tolerance = -1.0;
}

void tolerance_collecting(double score) {
    if (suboptimal == 0) {
        accept_tolerance = dovodu ? 0.001 : actlandnc ? 1.0 : 0.0;
        return;
    }
    if (suboptimal_limit > score + suboptimal) suboptimal_limit = score + suboptimal;
    double t = suboptimal_limit - score;
    if (t < 0) t = 0;
    if (dovodu || actlandnc) t += 0.001;
    accept_tolerance = t;
}

double run_tbr_swap(int32_t* tree, int first_tree, int mode, int limited);

// The per-character step counters a rerooting's down-pass must not change.
void save_step_counters() {
    for (int i = 0; i < totnc; ++i) tbrbufsteps[i] = indcc[i].steps;
    for (int j = 0; j < num_cont; ++j) conttbrbufsteps[j] = contcodes[j].steps;
    if (inappnucs > 0) nuc_save_lengths();
}

void restore_step_counters() {
    for (int i = 0; i < totnc; ++i) indcc[i].steps = tbrbufsteps[i];
    for (int j = 0; j < num_cont; ++j) contcodes[j].steps = conttbrbufsteps[j];
    if (inappnucs > 0) nuc_restore_lengths();
}

}  // namespace

namespace tbr {

swap_scope::~swap_scope() {
    if (restore_suboptimal) suboptimal = suboptimal_before;
    st.record_clips = false;
    drop_block_rows();
    cluster_walk_cache(false);
    reopt_undo_drop();
    set_in_search(0);
    prearranglist = nullptr;
    join_uses_branch_set = 0;
}

void swap_scope::put_back_suboptimal() {
    if (!restore_suboptimal) return;
    suboptimal = suboptimal_before;
    restore_suboptimal = false;
}

std::vector<int> clip_order;
std::vector<int32_t> limit_dist, limit_mark, limit_path;

void prepare_limit_lists() {
    // The limited swaps put every node in one cluster: the clusters' exits no longer hold.
    cluster_walk_forget_all();
    std::fill_n(isinclu, hinod, 0);
    for (std::vector<int32_t>* v : {&limit_dist, &limit_mark, &limit_path})
        if (v->size() < static_cast<size_t>(hinod)) v->resize(static_cast<size_t>(hinod));
    std::fill_n(limit_mark.data(), hinod, 0);
}

int begin_clip(int x, reopt_fn reopt, bool limited) {
    const int s = sis[x];
    // The clip gives the grandparent new children and takes the parent out.
    const int p = st.tree[x];
    cluster_walk_forget(p);
    if (p != ntax) cluster_walk_forget(st.tree[p]);
    clip_node(x);
    st.x = x;
    st.s = s;
    st.d = s;
    st.r0 = x < ntax ? x : rig[x];
    st.r = st.r0;
    st.stop_request = 0;
    // Terminal 0's branch set changes outside the walk (update_cluster_sets below).
    if (st.record_clips && s != 0) reopt_undo_arm();
    reopt(s, x);
    if (use_constraints && limited) {
        // The limited walk keeps to the destinations an SPR walk would list.
        st.lim_start = move_keeps_constraints(s, x, &st.lim_excluded);
        if (st.lim_excluded == 0) st.lim_excluded = -1;
        if (st.lim_start == 0) constraint_steps_move(s, x);
    } else if (use_constraints) {
        constraint_steps_move(s, x);
    }
    if (s == 0 && !limited) update_cluster_sets();
    // The cost of x where it was, with no bound; asymmetric costs read the clip's own sets,
    // not a rerooting.
    clip_cost = clip_own_cost(x, s, st.asym);
    return s;
}

bool buffer_full() { return trees_in_mem == maxtrees; }

// The skip marks of the internal nodes: a node may be clipped only when all its terminals may.
// The levels are taken afresh: a move-limited swap rebuilds no level order after its moves,
// and the depths of a quick collapse overwrite it.
void and_skip_marks() {
    for (int i = level_order_nodes(nodlist) - 1; i >= 0; --i) {
        const int v = nodlist[i];
        skipcliplist[v] = skipcliplist[lef[v]] & skipcliplist[rig[v]];
    }
}

// The order of the clips: the prearranged one (made once per search), a random one, or none
// (prearranglist stays null: clips are taken in node order). Returns whether it is random.
bool order_clips(std::vector<int>& order) {
    const bool random_order_on = randomize_clipping_sequence != 0;
    if (ntax == realntax && use_prearrangs == 2) {
        use_prearrangs = 1;
        order.assign(static_cast<size_t>(hinod) + 1, 0);
        prearranglist = order.data();
        prearrange_clips();
    } else if (random_order_on) {
        if (order.size() < static_cast<size_t>(hinod) + 1)
            order.resize(static_cast<size_t>(hinod) + 1);
        random_order(hinod, order.data(), 0, 0);
        prearranglist = order.data();
    }
    return random_order_on;
}

// Swapping to collapse: the hook that records each move (Bremer moves, floater distances, or
// the path of the move), taken once; the distances to the root it reads.
void set_swapcollapse_hook(double best) {
    if (swapcollapse_exlist) build_swapcollapse_exlist();
    if (store_swaps_for_bremer) {
        saved_moves_hook = record_bremer_moves;
        store_swaps_for_bremer = 0;
        bremer_compval = best;
    } else if (mark_the_floaters) {
        saved_moves_hook = record_float_distances;
        mark_the_floaters = 0;
    } else {
        saved_moves_hook = mark_swapcollapse_path;
    }
    compute_distoroot();
}

// Under a tree constraint x cannot move when its parent and its sister are fixed and x is a
// terminal or both its children are fixed. With floating taxa (float_nodsize counts the taxa
// that do not float) it can whenever it holds only floating taxa, hangs from the root, or its
// grandparent adds only floating taxa to its parent: the parent's group reaches up over them.
bool pinned_by_tree_constraint(const int32_t* tree, int x) {
    if (!nodeisfix) return false;
    const int p = tree[x];
    if (!nodeisfix[p] || !nodeisfix[sis[x]]) return false;
    if (x >= ntax && !(nodeisfix[lef[x]] && nodeisfix[rig[x]])) return false;
    if (is_float_constree && float_nodsize) {
        if (p == ntax) return false;
        if (float_nodsize[x] == 0) return false;
        if (float_nodsize[p] == float_nodsize[tree[p]]) return false;
    }
    return true;
}

double clip_own_cost(int x, int s, bool asym) {
    clip_set_words = x < ntax ? pem[x].set[0] : pem[lef[x]].set[3];
    branch_set_words = pem[s].set[3];
    eval_bound = EVAL_NO_BOUND;
    if (asym) set_in_search(0);
    const double cost = clip_join_cost(x, s);
    if (asym) set_in_search(1);
    return cost;
}

bool asymmetric_costs() { return have_asymmetric || have_asym_nuclei; }

double cut_to_thousandths(double v) {
    const double whole = std::trunc(v);
    return whole + std::trunc((v - whole + 0.0001) * 1000) / 1000;
}

void put_clip_back(int x, int s, reopt_fn reopt, bool clusters) {
    cluster_walk_forget(st.tree[x]);
    cluster_walk_forget(st.tree[s]);
    paste_node(x, s);
    if (dovodu) join_steps_iw(x, s);
    // Every branch set goes back to what it was before the clip, which the saved unions
    // already hold: no union widens on the way back (restore_cluster_sets undoes what the clip
    // widened), so the walk skips the cluster records.
    if (clusters && reopt == reopt_path_paste && inappnucs == 0) reopt = reopt_path_paste_nocl;
    if (st.record_clips && reopt_undo_ready(s, x))
        reopt_undo_restore();
    else
        reopt(s, -1);
    if (clusters) restore_cluster_sets();
    if (use_constraints) constraint_paste_steps(s, x, 0);
}

void clip_differences(int x, int s) {
    if (suboptimal > 0 && relative_suboptimal > 0 &&
        (swapcollapse || (st.collecting && !buffer_full())))
        fill_onclip_diff(x, s);
    if (st.asym) {
        if (dovodu || (track_asym_indcosts && suboptimal > 0 && s != 0)) clip_cost_sankoff(x);
        st.base_bound = eval_bound;
        rfd_clip_node = x;
    }
}

double clip_bound() {
    return accept_tolerance + clip_cost + (num_cont && !dovodu ? 0.999 : 0.0);
}

int scan_clip(int x, reopt_fn reopt, bool only_better) {
    const bool limited = st.limited >= 0;
    int32_t* const saved_numpist = numpist;
    int32_t* const saved_nucnumpist = nucnumpist;
    const int s = begin_clip(x, reopt, limited);
    eval_bound = clip_bound();
    clip_differences(x, s);
    // A clip that costs nothing where it is cannot move anywhere better when only better moves
    // count, unless a rerooting of an asymmetric subtree lowers its own cost (the limited scan
    // still counts its rearrangements).
    if (limited) {
        limited_scan(limit_dist.data(), limit_mark.data(), limit_path.data(),
                     !(only_better && clip_cost == 0.0 && !st.asym));
    } else if (only_better && clip_cost == 0.0 && !(tnodsize[x] >= 3 && st.asym)) {
        return s;
    } else if (tnodsize[x] <= 2) {
        spr_scan();
    } else {
        tbr_scan();
    }
    if (st.asym) {
        numpist = saved_numpist;
        nucnumpist = saved_nucnumpist;
    }
    return s;
}

double apply_clip_move(int32_t* tree, int x, int r, int d, double expected, reopt_fn reopt,
                       bool clusters) {
    if (use_safe_unclip || asymmetric_costs()) {
        reroot_clipped(r, x);
        paste_node(x, d);
        return tree_score_final(tree);
    }
    double score = expected;
    if (dovodu) {
        score = xdovodu_stat ? dest_cost_xiw(r, d) : ins_fit_iw(r, d);
        join_uses_branch_set = 1;
        join_steps_iw(r, d);
        join_uses_branch_set = 0;
    }
    if (x >= ntax && tree[r] != x) {
        const int old_first = lef[x];
        const bool keep_counters = !(uniform_weights && !dovodu);
        if (keep_counters) save_step_counters();
        reroot_clipped(r, x);
        downpass_single(old_first, x);
        if (keep_counters) restore_step_counters();
    }
    paste_node(x, d);
    reopt(d, -1);
    if (clusters) {
        if (ands_in_use) onlymiss_update_path(r);
        recluster_tree();
    }
    return score;
}

}  // namespace tbr

bool xiw_shares_in_use() {
    return dovodu && xdovodu_stat && xdovodu_numpacksets && suboptimal != 0 &&
           relative_suboptimal != 0;
}

void set_accept_tolerance(int mode, int full, double score) {
    if (swapcollapse == 0 && (mode == 0 || full == 1))
        tolerance_keep_one();
    else
        tolerance_collecting(score);
}

void set_accept_tolerance2(int full, double score) {
    if (swapcollapse == 0 && full == 1)
        tolerance_keep_one();
    else
        tolerance_collecting(score);
}

bool block_skip_check = false;
int64_t block_skip_checks = 0, block_skip_mismatches = 0;

void count_clip_rearrangements(int x) {
    const int64_t s = tnodsize[x], n = ntax;
    int64_t moves = std::max<int64_t>(1, 2 * (n - s) - 3);
    if (s >= 2) moves *= 2 * s - 3;
    count_rearrangs(static_cast<uint64_t>(moves));
}

// The auto-weighted swapper takes the whole swap before any other: it limits the rerootings of
// a clade by its own setting, not the moves by the distance limit.
double tbr_swap(int32_t* tree, int first_tree, int mode) {
    if (actlandnc && !doautowt) return tbr_swap_landmarks(tree, first_tree, mode, 1);
    if (tbr_distlim && !doautowt) return tbr_swap_limited(tree, first_tree, mode, 1);
    return run_tbr_swap(tree, first_tree, mode, -1);
}

double tbr_swap_limited(int32_t* tree, int first_tree, int mode, int tbr) {
    if (actlandnc) return spr_tbr_swap(tree, first_tree, mode, tbr);
    return run_tbr_swap(tree, first_tree, mode, tbr);
}

namespace {

// The plain swapper's share of the clip loop (tbr_driver.h).
struct plain_form {
    static constexpr bool landmarks = false;
    using scope = tbr::swap_scope;
    bool continuous_bound = false;
    bool block_rows = false;

    static double rescore(int32_t* tree) { return tree_score_final(tree); }
    void begin_loop(tbr::reopt_fn reopt, bool limited) {
        continuous_bound = num_cont && !dovodu;
        st.record_clips = reopt != reopt_path_clusters && !use_constraints && !dovodu &&
                          !st.asym && !actlandnc && !swapcollapse && !have_unpacked &&
                          inappnucs == 0;
        // The clusters' exits are kept from clip to clip where only the clips and pastes of
        // this loop change the tree between the moves it applies.
        if (!limited && reassign_clusters == clip_cluster_lists_free && !use_constraints &&
            !swapcollapse && !actlandnc)
            cluster_walk_cache(true);
        // The blocks' rows serve where nothing but the clips and the moves of this loop
        // changes the tree or the clusters' unions, and the bound never rises during a scan.
        block_rows = st.record_clips && !limited && !st.collecting;
        if (block_rows) tbr::build_block_rows();
    }
    static bool report(int&, int pos, int c) {
        const int at = prearranglist ? pos : c;
        if (at % report_interval == 0 && !swapcollapse) {
            search_report(st.best, 0);
            if (userstop) return false;
        }
        return true;
    }
    static int clip(int x, tbr::reopt_fn reopt, int, bool) {
        return tbr::scan_clip(x, reopt, !swapcollapse && (!st.collecting || tbr::buffer_full()));
    }
    double apply(int32_t* tree, int x, int r, int d, double expected, tbr::reopt_fn reopt,
                 bool limited) const {
        const double score = tbr::apply_clip_move(tree, x, r, d, expected, reopt, !limited);
        cluster_walk_forget_all();
        if (block_rows) tbr::build_block_rows();
        return score;
    }
    double checked(int x, int r, int d, double expected, int) const {
        // Continuous lengths are kept in thousandths.
        if (continuous_bound) return tbr::cut_to_thousandths(expected);
        const double now = clip_cost;
        if (std::fabs(now - expected) > 1e-11) {
            print_formatted("\nOOpps --- tbr, move %i(%i) -> %i, score is %s", x, r, d,
                            score_text(now));
            print_formatted(" error: %g", std::fabs(now - expected));
            print_newline();
        }
        return now;
    }
    static constexpr bool taken() { return true; }
    static void end_loop() {}
    static void finish(double score) {
        if (std::fabs(score - st.best) > 1e-8)
            error_printf("\nInternal error in TBR calculations, expected %.10f, is %.10f",
                         st.best, score);
    }
};

double run_tbr_swap(int32_t* tree, int first_tree, int mode, int limited) {
    if (limited < 0) select_cluster_reassign();
    tbr::set_xreports();
    if (doautowt) return autowt_swap(tree, first_tree, mode, 1);
    plain_form form;
    return tbr::run_clip_loop(form, tree, first_tree, mode, limited < 0 ? 1 : limited,
                              limited >= 0);
}

}  // namespace

}  // namespace zem
