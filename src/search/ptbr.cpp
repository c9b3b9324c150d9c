// Parallel TBR, the swapping side: the run of a task (ptbr_command), a worker's clips of its
// share of the tree, and the moves that the sisters exchange, checked and made as TBR swapping
// makes a better move (the clip, the insertion evaluated, re-rooting, paste and the paths
// re-optimised, with no re-scoring of the whole tree). A worker's clipped subtree stays out of
// the tree while its own move waits for task 0's verdict. With safe unclipping or asymmetric
// costs moves are made on the whole tree and re-scored, and so under auto-weighted
// optimization, whose clips are scanned by its own swapper's evaluation. The messages are in
// parallel/ptbr_msgs.cpp.
#include "search/ptbr.h"
#include "data/costs.h"
#include "data/data.h"
#include "data/minmax.h"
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
#include "engine/constraint_frame_state.h"
#include "engine/packed_constraints.h"
#include "search/constraint_state.h"
#include "search/node_clusters.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/tbr_internal.h"
#include "search/working_tree.h"
#include "trees/treebuf.h"
#include "weights/autowt.h"
#include "weights/weights.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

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

// Under a tree constraint with floating taxa: whether the clip c, moved onto the branch above d
// (its rooting kept), leaves every group of the constraint whole: the group's non-floating taxa
// are the non-floating taxa of one clade. (Rerooting changes only clades within c, which the
// walk's own test keeps.) The groups hanging from the root stand for the taxa that do not float
// and bind nothing, as when the fixed nodes are marked.
bool floating_groups_hold_after(int c, int d) {
    const int root = ntax, p = ptbr_tree[c];
    std::vector<int32_t> tree(ptbr_tree, ptbr_tree + hinod);
    const int s = sis[c], g = tree[p];
    tree[s] = g;
    tree[p] = tree[d];
    tree[d] = p;
    // The nodes in preorder from the children lists; sums of the taxa below go up in reverse.
    std::vector<int> first(static_cast<size_t>(hinod), -1), next(static_cast<size_t>(hinod), -1);
    for (int v = 0; v < hinod; ++v) {
        if (v == root || tree[v] < 0 || tree[v] >= hinod) continue;
        next[static_cast<size_t>(v)] = first[static_cast<size_t>(tree[v])];
        first[static_cast<size_t>(tree[v])] = v;
    }
    std::vector<int> order, stack{root};
    order.reserve(static_cast<size_t>(hinod));
    while (!stack.empty()) {
        const int v = stack.back();
        stack.pop_back();
        order.push_back(v);
        for (int k = first[static_cast<size_t>(v)]; k >= 0; k = next[static_cast<size_t>(k)])
            stack.push_back(k);
    }
    auto sums = [&](std::vector<int32_t>& n) {
        for (size_t i = order.size(); i-- > 1;) {
            const int v = order[i];
            n[static_cast<size_t>(tree[v])] += n[static_cast<size_t>(v)];
        }
    };
    std::vector<int32_t> size(static_cast<size_t>(hinod), 0), in(static_cast<size_t>(hinod));
    for (int t = 0; t < ntax; ++t) size[static_cast<size_t>(t)] = hardconst[t] == 0 ? 0 : 1;
    sums(size);
    for (int k = hardconst[root] - 1; k > root; --k) {
        if (hardconst[k] == root || constsz[k] <= 0) continue;
        std::fill(in.begin(), in.end(), 0);
        for (int t = 0; t < ntax; ++t)
            for (int a = hardconst[t]; a > root && a < hinod; a = hardconst[a])
                if (a == k) {
                    in[static_cast<size_t>(t)] = 1;
                    break;
                }
        sums(in);
        bool whole = false;
        for (int v : order)
            if (in[static_cast<size_t>(v)] == constsz[k] &&
                size[static_cast<size_t>(v)] == constsz[k]) {
                whole = true;
                break;
            }
        if (!whole) return false;
    }
    return true;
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
    // An internal node is rerooted on a branch below it, never on itself.
    if (c >= ntax && r == c) return 0;
    const int p = ptbr_tree[c];
    if (d == p) return 0;
    // A move onto the branch of terminal 0 is the root's other child rerooted (terminal 0 moved
    // into the rest of the tree): once another move has put a node between the root and that
    // child, it no longer fits (pasting there would cut the rest of the tree off the root).
    if (d == 0 && p != root) return 0;
    if (!in_subtree(r, c) || in_subtree(d, c)) return 0;
    // The home place (c's sister, c rooted as it is) is no move.
    if (p != root && d == sis[c] && (r == c || (c >= ntax && ptbr_tree[r] == c))) return 0;
    if (use_treeconstraints && use_constraints && nodeisfix) {
        if (tbr::pinned_by_tree_constraint(ptbr_tree, c)) return 0;
        // The clip lands in the group it left: the nearest fixed node above its parent is the
        // nearest above the branch it goes to, the branch above d (d's own group, a terminal's
        // included, is not the one it joins). With floating taxa a group reaches up over the
        // floating taxa next to it: the move is tried on the tree.
        if (is_float_constree && hardconst && constsz && p != root) {
            if (!floating_groups_hold_after(c, d)) return 0;
        } else if (fixed_from(p) != fixed_from(ptbr_tree[d])) {
            return 0;
        }
        // The rerooting walks from c down to r as TBR's does: through the nodes between them
        // (c itself and r keep their groups).
        for (int a = r, v = ptbr_tree[r]; a != c && v != c; a = v, v = ptbr_tree[v])
            if (!tbr::reroot_enters(c, v, a)) return 0;
    }
    return 1;
}

namespace {

// Moves made on the whole tree and re-scored in full: with safe unclipping, with costs that
// depend on the rooting (whose re-rooting costs the quick application does not keep), and
// under auto-weighted optimization (whose evaluation keeps no steps per node).
bool whole_tree_moves() { return use_safe_unclip || tbr::asymmetric_costs() || doautowt; }

// The score of the whole tree; under auto-weighted optimization the tables its clips read are
// set up for the tree too.
double whole_tree_score() {
    return doautowt ? autowt_ptbr_score(ptbr_tree, 0) : tree_score_final(ptbr_tree);
}

// The move limit of the swap: none under auto-weighted optimization, whose swapper scans every
// move of a clip (as serial "bbreak" does there); the path re-optimisation of the swap (as
// TBR's): a move-limited swap keeps no clusters.
int move_limit() { return doautowt ? 0 : tbr_distlim; }
bool limited_swap() { return move_limit() != 0; }
tbr::reopt_fn move_reopt() {
    return limited_swap() ? reopt_path_paste_nocl
           : ands_in_use  ? reopt_path_clusters
                          : reopt_path_paste;
}

// A whole-tree move: the working form afresh from the parent vector, the move made with the
// working-tree primitives and the tree scored in full. With check a move that does not lower
// the score is undone and 0 returned.
int apply_whole_tree(int clip, int reroot, int dest, int check) {
    const double before = ptbr_score;
    anc_to_lrs(ptbr_tree);
    make_nodlist(nodlist);
    if (check) undo_copy.assign(ptbr_tree, ptbr_tree + hinod);
    clip_node(clip);
    reroot_clipped(reroot, clip);
    paste_node(clip, dest);
    const double now = whole_tree_score();
    if (check && !(now < before - IMPROVEMENT)) {
        std::copy(undo_copy.begin(), undo_copy.end(), ptbr_tree);
        ptbr_score = whole_tree_score();
        after_change();
        return 0;
    }
    ptbr_score = now;
    ++acceprearrangs;
    after_change();
    return 1;
}

// This sister's own clip, out of the tree while its move waits for the verdict: the clipped
// node, its home place (target s, reroot r0), the move and the score the scan found for it.
struct held_clip {
    bool out = false;
    int x = 0, s = 0, r0 = 0, r = 0, d = 0;
    double score = 0;
};
held_clip held;

// The tree's score with the clipped x (home place s) rerooted at r above d, from the sets the
// clip left, with the evaluators in force; false when a constraint matrix refuses it.
bool insertion_score(int x, int r, int d, double* with) {
    // The node whose sets the scans read for the subtree rooted at r: a terminal itself, and
    // in an unlimited swap a clip of two terminals its first child.
    const int q = x < ntax ? x : tnodsize[x] <= 2 && !limited_swap() ? lef[x] : r;
    if (use_matconstraints && !insertion_keeps_constraints(q, d)) return false;
    if (dovodu) {
        *with = xdovodu_stat ? dest_cost_xiw(r, d) : ins_fit_iw(r, d);
        return true;
    }
    clip_set_words = x < ntax ? pem[x].set[0] : pem[q].set[3];
    branch_set_words = pem[d].set[3];
    eval_bound = EVAL_NO_BOUND;
    ins_cost_fixed_fn();
    if (have_unpacked) unpacked_ins_cost_fixed_fn(q, d, 0);
    *with = ptbr_score - (clip_cost - eval_cost);
    return true;
}

}  // namespace

int ptbr_apply_move(int clip, int reroot, int dest, int* cur_dest, int* cur_reroot,
                    double* score) {
    *cur_dest = tbr::begin_clip(clip, move_reopt(), limited_swap());
    *cur_reroot = tbr::st.r0;
    // Under a move limit, only a move within this task's own limit.
    if (limited_swap() && !tbr::move_within_limit(reroot, dest)) return 0;
    double with;
    if (!insertion_score(clip, reroot, dest, &with)) return 0;
    const bool better = dovodu ? with < *score : with < *score - IMPROVEMENT;
    if (!better) return 0;
    *score = with;
    return 1;
}

void ptbr_move_check(int clip, int reroot, int dest, double* score) {
    // (No xiw_set_fit as in TBR: the set members' shares only feed the relative fit
    // differences of collected trees, which parallel TBR does not collect.)
    ++acceprearrangs;
    double now = tbr::apply_clip_move(ptbr_tree, clip, reroot, dest, *score, move_reopt(),
                                      !limited_swap());
    // Continuous lengths without implied weighting are kept in thousandths, as TBR keeps them.
    if (!whole_tree_moves() && num_cont && !dovodu) now = tbr::cut_to_thousandths(now);
    clip_cost = now;
    *score = now;
    after_change();
}

void ptbr_eval_move(int clip, int reroot, int home_reroot, int dest, int home_dest,
                    double* score) {
    if (reroot == home_reroot && dest == home_dest) {
        // (The subtree is still rooted at home: nothing changes, as in TBR's own put-back.)
        reroot_clipped(home_reroot, clip);
        tbr::put_clip_back(clip, home_dest, move_reopt(), !limited_swap());
        return;
    }
    ptbr_move_check(clip, reroot, dest, score);
}

bool ptbr_clip_held() { return held.out; }

void ptbr_put_back_held() {
    if (!held.out) return;
    held.out = false;
    ptbr_eval_move(held.x, held.r0, held.r0, held.s, held.s, &ptbr_score);
}

int ptbr_take_own_move(const pswap_rec& rec) {
    if (!held.out) return apply_whole_tree(rec.clip, rec.reroot, rec.dest, myslavenum == 0);
    held.out = false;
    double score = held.score;
    ptbr_eval_move(held.x, rec.reroot, held.r0, rec.dest, held.s, &score);
    ptbr_score = score;
    return 1;
}

int ptbr_take_move_of(const pswap_rec& rec, int check) {
    if (whole_tree_moves()) return apply_whole_tree(rec.clip, rec.reroot, rec.dest, check);
    // Either child of the clipped node names the subtree's own rooting: the sender's copy may
    // call the other one the right child. This copy's name for it, as its own scans use.
    const int x = rec.clip;
    const int reroot = x >= ntax && ptbr_tree[rec.reroot] == x ? rig[x] : rec.reroot;
    int home_dest, home_reroot;
    double score = ptbr_score;
    const int better = ptbr_apply_move(x, reroot, rec.dest, &home_dest, &home_reroot, &score);
    if (!better && check) {
        ptbr_eval_move(x, home_reroot, home_reroot, home_dest, home_dest, &score);
        return 0;
    }
    // Task 0 took the move: a worker makes it, with its own evaluation of the score. One that
    // a constraint matrix refuses here means that the copies differ (-1: nothing made).
    if (!better) {
        double with = ptbr_score;
        if (!insertion_score(x, reroot, rec.dest, &with)) {
            ptbr_eval_move(x, home_reroot, home_reroot, home_dest, home_dest, &score);
            return -1;
        }
        score = with;
    }
    ptbr_eval_move(x, reroot, home_reroot, rec.dest, home_dest, &score);
    ptbr_score = score;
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

// One clip of x: the best TBR move of its subtree and the score it gives. 1 with a move, which
// then waits for the verdict with the subtree out of the tree (on the whole tree, the subtree
// goes back: the move is made by the exchange); without one the subtree goes back.
int best_move_of_clip(int x, int* reroot, int* dest, double* score) {
    using namespace tbr;
    // Auto-weighted optimization scans the clip with its own swapper, the subtree put back; the
    // working form it leaves is its own, and the checks of moves read the tree's.
    if (doautowt) {
        const int found = autowt_ptbr_clip(ptbr_tree, x, reroot, dest, score);
        anc_to_lrs(ptbr_tree);
        return found && *score < ptbr_score - IMPROVEMENT ? 1 : 0;
    }
    // With a move limit every sister scans only the moves within it, as limited TBR does.
    const tbr::reopt_fn reopt = move_reopt();
    st.best = ptbr_score;
    // Only a better move counts (whatever the collapse settings: nothing is collected here).
    const int s = tbr::scan_clip(x, reopt, true);
    const bool found = !(st.d == s && st.r == st.r0) && st.best < ptbr_score - IMPROVEMENT;
    *reroot = st.r;
    *dest = st.d;
    *score = st.best;
    if (found && !whole_tree_moves()) {
        held = held_clip{true, x, s, st.r0, st.r, st.d, st.best};
    } else {
        put_clip_back(x, s, reopt, !limited_swap());
    }
    st.best = ptbr_score;
    return found ? 1 : 0;
}

// Whether the clip of x is one this swap never makes.
bool clip_skipped(int x) {
    if (x == 0 || x == ntax) return true;
    return use_treeconstraints && use_constraints && tbr::pinned_by_tree_constraint(ptbr_tree, x);
}

}  // namespace

// The state of the swap on every sister, a controller's included (it makes the moves too): the
// tree scored, the tolerance, the clip state of TBR swapping, the step bases and constraint
// states.
static void start_swap_state() {
    using tbr::st;
    ptbr_score = doautowt ? autowt_ptbr_score(ptbr_tree, 1) : tree_score_final(ptbr_tree);
    if (myslavenum == 0) best_score_in_all_run = ptbr_score;
    set_accept_tolerance(0, 1, ptbr_score);
    if (!limited_swap()) select_cluster_reassign();
    st = tbr::swap_state{};
    st.limited = limited_swap() ? 1 : -1;
    if (limited_swap()) tbr::prepare_limit_lists();
    st.tree = ptbr_tree;
    st.first_tree = 0;
    st.best = ptbr_score;
    st.asym = tbr::asymmetric_costs();
    if (st.asym && (dovodu || track_asym_indcosts)) mpi_pswap_save_steps();
    if (use_constraints) constraint_tree_states(ptbr_tree);
    ensure_saved_moves(hinod);
    held = held_clip{};
}

// The swapping loop of a worker (task 0 too, unless it only controls); its final score.
double ptbr_worker_swap() {
    using tbr::st;
    start_swap_state();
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
            // (Before the clip: nothing reads a tree whose subtree is out.)
            if (++clips % report_interval == 0) {
                if (myslavenum == 0)
                    search_report(ptbr_score, 0);
                else
                    check_user_interrupt(1);
            }
            if (!clip_skipped(x) && !userstop) {
                // (The auto-weighted clip counts its own.)
                if (!limited_swap() && !doautowt) count_clip_rearrangements(x);
                const double t0 = ptbr_prof.on ? ptbr_profile_clock() : 0;
                found = best_move_of_clip(x, &r, &d, &score);
                if (ptbr_prof.on) {
                    ptbr_prof.clips += ptbr_profile_clock() - t0;
                    ++ptbr_prof.clip_count;
                }
            }
        }
        if (userstop) break;
        // Without a move only the orders already there are read, until the share is done.
        const int next = ptbr_exchange(x, r, d, found, score, left == 0);
        ptbr_put_back_held();
        if (next == PTBR_END) break;
        if (next == PTBR_CHANGED) left = n;
    }
    ptbr_put_back_held();
    st.tree = nullptr;
    return ptbr_score;
}

uint32_t ptbr_tree_hash() {
    uint32_t h = 2166136261u;
    for (int i = 0; i < hinod; ++i) {
        if (i == ntax) continue;
        h = (h ^ static_cast<uint32_t>(ptbr_tree[i])) * 16777619u;
    }
    return h;
}

namespace {

// For the tests of parallel TBR (ZEM_PTBR_CHECK set in the environment): a checksum of the
// parent vector of the tree this sister ended with, and its score, so that the sisters' trees
// can be compared.
void print_tree_check(double score) {
    print_formatted("P-TBR task %i: tree %08x, score %s", myslavenum, ptbr_tree_hash(),
                    score_text(score));
    print_newline();
}

void run_body() {
    if (actlandnc) {
        slave_on_ptbr = 0;
        error_exit("Sorry, parallel TBR is not implemented for landmark data");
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
    if (ptbr_prof.on) ptbr_prof.swap_began = ptbr_profile_clock();
    if (num_psisters <= 1) {
        score = tbr_swap(ptbr_tree, 0, 0);
    } else if (controller) {
        start_swap_state();
        ptbr_controller();
        tbr::st.tree = nullptr;
        score = ptbr_score;
    } else {
        score = ptbr_worker_swap();
    }
    if (ptbr_prof.on) ptbr_prof.swap_ended = ptbr_profile_clock();
    scope.put_back_suboptimal();
    set_in_search(0);
    if (userstop) aborted_pswap = 1;
    slave_on_ptbr = 0;
    const bool ended_well = !userstop && std::strcmp(current_command, "ERROR") != 0;
    if (myslavenum == 0 || (num_psisters > 1 && ended_well)) {
        // Every sister's tree is scored in full: the moves made without a re-scoring must
        // have led to the score they promised.
        const double full = tree_score_plain(ptbr_tree);
        // (Said, not raised: a task whose run ended in an error would not return, and its job
        // would wait for it.)
        if (num_psisters > 1 && ended_well && std::fabs(full - score) > 1e-8) {
            print_formatted("\nInternal error in TBR calculations, expected %.10f, is %.10f", score,
                            full);
            print_newline();
        }
        score = full;
        if (std::getenv("ZEM_PTBR_CHECK")) print_tree_check(score);
    }
    if (myslavenum == 0) {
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
    const auto began = std::chrono::steady_clock::now();
    ptbr_prof = ptbr_profile_rec{};
    if (std::getenv("ZEM_PTBR_TIME")) {
        ptbr_prof.on = true;
        ptbr_prof.run_began = ptbr_profile_clock();
        ptbr_prof.cpu_began = ptbr_profile_cpu();
        ptbr_prof.began =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                .count();
    }
    try {
        run_body();
        // For the benchmark (ZEM_PTBR_TIME set in the environment): the seconds of the run in
        // this task, its preparation and unwinding included, as a serial swap's.
        if (ptbr_prof.on) {
            const std::chrono::duration<double> secs = std::chrono::steady_clock::now() - began;
            print_formatted("P-TBR task %i: %.4f s", myslavenum, secs.count());
            print_newline();
            ptbr_profile_print(secs.count());
        }
    } catch (const unwind&) {
        // (A subtree held out for a verdict goes back: the error came from the messages.)
        if (ptbr_tree) ptbr_put_back_held();
        tbr::st.tree = nullptr;
        ptbr_tree = nullptr;
        ptbr_run_failed();
        throw;
    }
}

}  // namespace zem
