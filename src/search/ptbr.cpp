// Parallel TBR, the swapping side: the run of a task (ptbr_command), a worker's clips of its
// share of the tree, and the moves that the sisters exchange, checked and carried out on the
// whole tree. Between two clips the clipped subtree is always back in place, so every sister
// applies a move to the same whole tree: the tree is brought to its working form afresh from
// its parent vector, the move made with the working-tree primitives and the tree scored in full.
// The messages are in parallel/ptbr_msgs.cpp.
#include "search/ptbr.h"
#include "data/costs.h"
#include "data/data.h"
#include "engine/collapse.h"
#include "links/nuc_search.h"
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "parallel/parallel.h"
#include "parallel/pzem.h"
#include "search/bbreak.h"
#include "search/constraint_state.h"
#include "search/node_clusters.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/tbr_internal.h"
#include "search/working_tree.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zem {

std::vector<pswap_rec> pswaplist;
int msgnum = 0;
int num_pworkers = 1;
int pbegclipshif = 0;
int aborted_pswap = 0;
int32_t* ptbr_tree = nullptr;
double ptbr_score = 0;

namespace {

std::vector<int32_t> undo_copy;

// A move must lower the score by more than this to be taken.
constexpr double IMPROVEMENT = 1e-6;

// Whether v is c or lies below it.
bool in_subtree(int v, int c) {
    for (int a = v, steps = 0; a >= 0 && a < hinod && steps <= hinod; a = ptbr_tree[a], ++steps) {
        if (a == c) return true;
        if (a == ntax) return false;
    }
    return false;
}

// The nearest fixed node from v up (v itself included), climbing through unfixed nodes.
int fixed_from(int v) {
    for (int a = v, steps = 0; a >= 0 && a < hinod && steps <= hinod; a = ptbr_tree[a], ++steps)
        if (a == ntax || nodeisfix[a]) return a;
    return ntax;
}

// What every move changes besides the tree: the constraint states and the rerooting steps.
void after_change() {
    if (use_constraints) constraint_tree_states(ptbr_tree);
    if (tbr::asymmetric_costs() && (dovodu || track_asym_indcosts)) mpi_pswap_save_steps();
}

}  // namespace

void mpi_pswap_save_steps() { save_presplit_steps(); }

int ptbr_move_valid(const pswap_rec& rec) {
    const int c = rec.clip, r = rec.reroot, d = rec.dest, root = ntax;
    auto node = [](int v) { return v >= 0 && v < hinod; };
    if (!node(c) || !node(r) || !node(d)) return 0;
    if (c == root || c == 0 || r == root || d == root || d == c) return 0;
    const int p = ptbr_tree[c];
    if (d == p) return 0;
    if (!in_subtree(r, c) || in_subtree(d, c)) return 0;
    // The home place (c's sister, c rooted as it is) is no move.
    if (p != root && d == sis[c] && (r == c || (c >= ntax && ptbr_tree[r] == c))) return 0;
    if (use_treeconstraints && use_constraints && nodeisfix) {
        if (tbr::pinned_by_tree_constraint(ptbr_tree, c)) return 0;
        if (fixed_from(p) != fixed_from(d)) return 0;
        for (int a = r; a != c; a = ptbr_tree[a])
            if (nodeisfix[a]) return 0;
    }
    return 1;
}

int ptbr_apply_move(int clip, int reroot, int dest, int check) {
    const double before = ptbr_score;
    // The working form afresh from the parent vector: every sister makes the same move.
    anc_to_lrs(ptbr_tree);
    make_nodlist(nodlist);
    if (check) undo_copy.assign(ptbr_tree, ptbr_tree + hinod);
    clip_node(clip);
    reroot_clipped(reroot, clip);
    paste_node(clip, dest);
    const double now = tree_score_final(ptbr_tree);
    if (check && !(now < before - IMPROVEMENT)) {
        std::copy(undo_copy.begin(), undo_copy.end(), ptbr_tree);
        ptbr_score = tree_score_final(ptbr_tree);
        after_change();
        return 0;
    }
    ptbr_score = now;
    ++acceprearrangs;
    after_change();
    return 1;
}

namespace {

// The clips of this worker's share: nodes w + 1, w + 1 + P, ... below hinod.
std::vector<int> share_nodes() {
    const int w = myslavenum - pbegclipshif, p = num_pworkers;
    std::vector<int> share;
    for (int x = w + 1; x < hinod; x += p) share.push_back(x);
    return share;
}

// One clip of x on the whole tree: the best TBR move of its subtree, which is then put back.
// 1 with the move (reroot, dest) and the score it gives.
int best_move_of_clip(int x, int* reroot, int* dest, double* score) {
    using namespace tbr;
    // With a move limit every sister scans only the moves within it, as limited TBR does.
    const bool limited = st.limited >= 0;
    const tbr::reopt_fn reopt = limited       ? reopt_path_paste_nocl
                                : ands_in_use ? reopt_path_clusters
                                              : reopt_path_paste;
    st.best = ptbr_score;
    // Only a better move counts (whatever the collapse settings: nothing is collected here).
    const int s = tbr::scan_clip(x, reopt, true);
    const bool found = !(st.d == s && st.r == st.r0);
    *reroot = st.r;
    *dest = st.d;
    *score = st.best;
    // The subtree goes back; a move found is made by the exchange, on every sister alike.
    put_clip_back(x, s, reopt, !limited);
    st.best = ptbr_score;
    return found && *score < ptbr_score - IMPROVEMENT ? 1 : 0;
}

// Whether the clip of x is one this swap never makes.
bool clip_skipped(int x) {
    if (x == 0 || x == ntax) return true;
    return use_treeconstraints && use_constraints && tbr::pinned_by_tree_constraint(ptbr_tree, x);
}

}  // namespace

// The swapping loop of a worker (task 0 too, unless it only controls); its final score.
double ptbr_worker_swap() {
    using tbr::st;
    ptbr_score = tree_score_final(ptbr_tree);
    if (myslavenum == 0) best_score_in_all_run = ptbr_score;
    set_accept_tolerance(0, 1, ptbr_score);
    st = tbr::swap_state{};
    st.limited = tbr_distlim ? 1 : -1;
    if (tbr_distlim) tbr::prepare_limit_lists();
    st.tree = ptbr_tree;
    st.first_tree = 0;
    st.best = ptbr_score;
    st.asym = tbr::asymmetric_costs();
    if (st.asym && (dovodu || track_asym_indcosts)) mpi_pswap_save_steps();
    if (use_constraints) constraint_tree_states(ptbr_tree);
    ensure_saved_moves(hinod);
    report_interval = ntax <= 49 ? 2 : 10;
    if (user_cuts_for_report) report_interval = user_cuts_for_report;

    const std::vector<int> share = share_nodes();
    const int n = static_cast<int>(share.size());
    // The first clip is drawn after reseeding: r = rand() mod (ntax / P).
    int at = 0;
    if (n > 0) {
        seed_random();
        const int span = std::max(1, ntax / std::max(1, num_pworkers));
        const int r = std::rand() % span;
        at = r < n ? r : 0;
    }
    int left = n;  // clips of the share still to make on the present tree
    int clips = 0;
    for (;;) {
        int x = -1, r = 0, d = 0, found = 0;
        double score = ptbr_score;
        if (left > 0) {
            x = share[static_cast<size_t>(at)];
            at = (at + 1) % n;
            --left;
            if (!clip_skipped(x)) {
                if (!tbr_distlim) count_clip_rearrangements(x);
                found = best_move_of_clip(x, &r, &d, &score);
            }
            if (++clips % report_interval == 0) {
                if (myslavenum == 0)
                    search_report(ptbr_score, 0);
                else
                    check_user_interrupt(1);
            }
        }
        if (userstop) break;
        // Without a move only the orders already there are read, until the share is done.
        const int next = ptbr_exchange(x, r, d, found, score, left == 0);
        if (next == PTBR_END) break;
        if (next == PTBR_CHANGED) left = n;
    }
    st.tree = nullptr;
    return ptbr_score;
}

namespace {

void run_body() {
    if (actlandnc) {
        slave_on_ptbr = 0;
        error_exit("Sorry, parallel TBR is not implemented for landmark data");
    }
    // The auto-weighted swapper works on a tree form of its own, which the moves exchanged
    // here do not keep.
    if (doautowt) {
        slave_on_ptbr = 0;
        error_exit("Sorry, parallel TBR is not implemented under auto-weighted optimization");
    }
    msgnum = 0;
    const bool controller = slave_on_ptbr == 3 && myslavenum == 0 && num_psisters > 1;
    current_command = controller ? "TBR-CTRL" : "P-TBR";
    if (trees_in_mem < 1) {
        slave_on_ptbr = 0;
        error_exit("No trees to swap");
    }
    prepare_search_command(cmd_bbreak, ';');
    pswaplist.assign(static_cast<size_t>(num_psisters), pswap_rec{});
    for (int i = 0; i < num_psisters; ++i) {
        pswap_rec& p = pswaplist[static_cast<size_t>(i)];
        p.clip = 1;
        p.sender = i;
        p.score = -1.0;
    }
    curalg = ALG_TBR;
    current_replication = -1;
    current_treenum = 0;
    // The rows of the progress table, as TBR swapping shows them (task 0 only prints them).
    xreports = ntax == realntax && !swapcollapse ? report_status + xreport_status_reps +
                                                       xreport_status_time + xreport_status_trees
                                                 : 0;
    ptbr_tree = schgettree(mem_tree[0]);
    set_current_tree(ptbr_tree);
    // However the run ends (an error included), the range and the search flag come back.
    tbr::swap_scope scope;
    scope.restore_suboptimal = true;
    set_in_search(1);
    best_score_in_all_run = -1;
    num_pworkers = slave_on_ptbr == 3 ? num_psisters - 1 : num_psisters;
    pbegclipshif = slave_on_ptbr == 3 ? 1 : 0;
    suboptimal = 0;
    double score;
    if (num_psisters <= 1) {
        score = tbr_swap(ptbr_tree, 0, 0);
    } else if (controller) {
        ptbr_score = tree_score_final(ptbr_tree);
        best_score_in_all_run = ptbr_score;
        set_accept_tolerance(0, 1, ptbr_score);
        if (tbr::asymmetric_costs() && (dovodu || track_asym_indcosts)) mpi_pswap_save_steps();
        if (use_constraints) constraint_tree_states(ptbr_tree);
        ptbr_controller();
        score = ptbr_score;
    } else {
        score = ptbr_worker_swap();
    }
    scope.put_back_suboptimal();
    set_in_search(0);
    if (userstop) aborted_pswap = 1;
    slave_on_ptbr = 0;
    if (myslavenum == 0) {
        score = tree_score_plain(ptbr_tree);
        store_swapped_tree(ptbr_tree, 0);
    } else {
        trees_in_mem = 0;
    }
    end_search();
    ptbr_tree = nullptr;
    if (myslavenum == 0) {
        print_formatted("Parallel TBR-swapper, score %s", score_text(score));
        print_newline();
    }
}

}  // namespace

void ptbr_run() {
    aborted_pswap = 0;
    ptbr_start_messages();
    // The sisters of a task whose run an error ends would wait for it for ever: they are told
    // on the way out, and the error goes on to the command loop's frame.
    try {
        run_body();
    } catch (const unwind&) {
        ptbr_run_failed();
        throw;
    }
}

}  // namespace zem
