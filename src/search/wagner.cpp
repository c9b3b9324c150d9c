// Wagner trees by stepwise addition on the packed data: the three-taxon start, the scan of the
// branches for each new taxon with the bounded evaluators, the paste and the re-optimization of
// its path, and the exchange of the first taxon. Random draws come from rand() in a fixed order,
// so that a seed reproduces a tree. No output except the progress rows of large builds.
#include "search/wagner.h"
#include "data/data.h"
#include "data/minmax.h"
#include "engine/evaluators.h"
#include "engine/kernels.h"
#include "engine/packed.h"
#include "engine/packed_constraints.h"
#include "links/links.h"
#include "links/nuc_search.h"
#include "engine/scoring.h"
#include "interp/errors.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include "links/links.h"
#include "search/constraint_state.h"
#include "search/schsup/progress_table.h"
#include "search/wagner_internal.h"
#include "search/working_tree.h"
#include "trees/random_order.h"
#include "trees/treebuf.h"
#include "weights/fit_tables.h"
#include "weights/weights.h"
#include "weights/autowt.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace zem {

int informative_addseqs = 0;
int selected_addseqs = 0;
int use_minimum_addseq = 0;
int cluster_wagner = 0;
int wagner_ranked_taxa = 500;
int wagner_ranked_division = 64;
double wagner_score = 1e10;
int wagner_dead_end_allowed = 0;
int wagner_dead_end = 0;

namespace wagner_build {

// A later branch must be a whole step cheaper, except under implied weighting, where one within
// 0.01 of the best replaces it, and with landmark characters, whose estimates are fractions of a
// step: there the bound is the best itself and the sum must come in below it.
double bound_after(double best) {
    return dovodu ? best + 0.01 : actlandnc ? best : best - 1.0;
}

double first_candidate_bar(double cost) { return dovodu || actlandnc ? cost : std::trunc(cost); }

// The cost of joining t (prepared in clip_set_words) to the branch above node, within
// eval_bound.
bool branch_fits(int t, int node) {
    branch_set_words = pem[node].set[3];
    ins_cost_fixed_fn();
    if (eval_done && have_unpacked) unpacked_ins_cost_fixed_fn(t, node, 0);
    if (eval_done && use_matconstraints && !insertion_keeps_constraints(t, node)) eval_done = 0;
    if (eval_done && use_constraints && !insertion_completable(t, node)) eval_done = 0;
    return eval_done != 0;
}

// One count for both children of a node: the characters whose states in t share nothing with
// the union of the two branch sets gain a step on either branch.
bool both_children_fit(int t, int c1, int c2) {
    ins_cost_fn(pem[t].set[0], pem[c1].set[3], pem[c2].set[3]);
    if (eval_done && have_unpacked) unpacked_ins_cost_fn(t, c1, c2);
    return eval_done != 0;
}

void try_branch(int t, int node, best_place& best) {
    if (!branch_fits(t, node)) return;
    // Landmark characters add their estimate from the working positions around the branch.
    if (actlandnc) {
        eval_cost += lm_move_estimate(engine_tree, t, t, node);
        if (eval_cost >= best.cost) return;
    }
    best.cost = eval_cost;
    best.node = node;
    eval_bound = bound_after(best.cost);
}

void scan_node(int t, int n, bool left_first, best_place& best) {
    const int c1 = left_first ? lef[n] : rig[n];
    const int c2 = left_first ? rig[n] : lef[n];
    if (!both_children_fit(t, c1, c2)) return;
    try_branch(t, c1, best);
    try_branch(t, c2, best);
}

// Percentage of the work done when taxon i is added (additions cost in proportion to the
// taxa already placed).
int work_done(int i) {
    const int64_t n = ntax;
    return static_cast<int>(100 * static_cast<int64_t>(i) * (i + 1) / (n * (n - 1)));
}

bool report_build_progress(int i) {
    if (i <= 150 || i % 25 != 0) return false;
    wagner_percentage = work_done(i);
    search_report_wagner();
    return userstop != 0;
}

// Adds one more entry to the random visiting order: the new index goes to a random place (or
// to the end), then the whole order is shuffled.
void grow_visiting_order(int& count, bool append) {
    const int pos = append ? count : std::rand() % (count + 1);
    for (int k = count; k > pos; --k) xrandseq[k] = xrandseq[k - 1];
    xrandseq[pos] = count;
    ++count;
    for (int m = count; m >= 1; --m) {
        const int j = std::rand() % m;
        std::swap(xrandseq[j], xrandseq[m - 1]);
    }
}

best_place first_candidate(int t, int s0) {
    clip_set_words = pem[t].set[0];
    best_place best{NO_COST, s0};
    const bool fits = branch_fits(t, s0);
    if (actlandnc) eval_cost += lm_move_estimate(engine_tree, t, t, s0);
    // With constraint matrices, or with floating taxa, a first candidate that fails their test
    // sets no bound.
    if (fits || !(use_matconstraints || (use_constraints && constraint_completion_tested()))) {
        best.cost = eval_cost;
        eval_bound = bound_after(best.cost);
    }
    return best;
}

double exact_cost(int t, int node, double scanned) {
    // Outside implied weighting the evaluators keep the fraction of the bound in their cost,
    // which only continuous characters give; the chosen branch is costed again without bound.
    if (!true_num_cont || dovodu) return scanned;
    eval_bound = NO_COST;
    clip_set_words = pem[t].set[0];
    branch_fits(t, node);
    return eval_cost;
}

int first_branch_of(int t) {
    // The branch above s0 joins terminal 0 to the rest of the tree; under a tree constraint
    // the search starts where t's group lies.
    hardfixpoint = -1;
    if (!use_treeconstraints || !use_constraints) return sis[0];
    const int s0 = wagner_constraint_place(t);
    return s0 == ntax ? sis[0] : s0;
}

int list_candidate_nodes(int t, int s0, bool whole) {
    const int root = ntax;
    const bool hard = use_treeconstraints && use_constraints && !whole;
    // Under a tree constraint a terminal or fixed first candidate is the only one, and the
    // list does not enter fixed groups (a floating taxon goes anywhere; the group's own node
    // is entered under floating taxa).
    const bool floater = is_float_constree && hardconst && hardconst[t] == 0;
    waglist[0] = s0;
    int count = s0 > root && !(hard && nodeisfix[s0]) ? 1 : 0;
    auto listed = [&](int c) {
        if (c <= root) return false;
        if (!hard || floater || !nodeisfix[c]) return true;
        return is_float_constree && c == hardfixpoint;
    };
    for (int k = 0; k < count; ++k) {
        const int v = waglist[k];
        if (listed(lef[v])) waglist[count++] = lef[v];
        if (listed(rig[v])) waglist[count++] = rig[v];
    }
    return count;
}

bool whole_tree_fallback(const best_place& best) {
    // The branches a tree constraint offers follow its groups among the taxa placed so far; a
    // taxon floating in it may stand between them, where the group's other taxa can still go.
    // When none of them is left, every branch is tried under the completion test.
    return best.cost >= NO_COST && use_constraints && use_treeconstraints &&
           constraint_completion_tested();
}

double place_taxon(int32_t* tree, int t, int node, double scanned, bool in_search) {
    // The last taxon must keep the constraint matrices; no branch did when the scan found none
    // within their test. With floating taxa every partial tree is held completable, so without
    // negative groups (which a later taxon may still break) a taxon with no branch left is a
    // dead end wherever it comes.
    const bool last = tree[ntax] == 2 * ntax - 2;
    const bool tested = use_constraints && constraint_completion_tested() && !cncneg;
    if (use_constraints && (cncpos || cncneg || tested) && (last || tested) && scanned >= NO_COST) {
        if (!wagner_dead_end_allowed)
            error_exit("Sorry, cannot build a tree with specified constraints");
        wagner_dead_end = 1;
    }
    const double cost = exact_cost(t, node, scanned);
    const int32_t was_in_search = engine_in_search;
    engine_in_search = in_search ? 1 : 0;
    paste_node(t, node);
    ++tree[ntax];
    if (dovodu) join_steps_iw(t, node);
    reopt_path(t);
    // "noquickwag": the landmark positions of the partial tree optimized afresh.
    if (actlandnc && land_slower_wagner) lm_search_wagner_setup(tree[ntax] - ntax, waglist, tree);
    engine_in_search = was_in_search;
    if (use_constraints) wagner_constraint_after_paste(t, node);
    return cost;
}

bool negative_test_fallback(const best_place& best) {
    return best.cost >= NO_COST && use_constraints && cpemneg && cncneg > 0 &&
           constraint_completion_tested();
}

// Adds taxon ladd[i] at its cheapest branch; returns its cost.
double add_taxon(int32_t* tree, int i, bool random_insertion, int& visit_count, int how) {
    const int root = ntax;
    const int t = ladd[i];
    const bool stop_at_zero = how & ADD_STOP_AT_ZERO, completing = how & ADD_COMPLETING;
    eval_bound = NO_COST;
    tree[t] = tree[root];  // the paste makes the next free node t's parent

    neg_constraint_add_taxon(t);
    // A build's fourth taxon goes by the starting positions, later ones after the median
    // method; a partial tree being completed has its positions refined before every taxon.
    if (actlandnc && (i > 3 || completing)) lm_refine_htus_fermat(tree);
    // A branch of cost 0 ends the scan once its node has been scanned.
    auto done = [](const best_place& best, bool stop) { return stop && best.cost == 0.0; };
    const int draw = std::rand();
    auto scan = [&](bool whole) {
        const int s0 = whole ? sis[0] : first_branch_of(t);
        best_place best = first_candidate(t, s0);
        const int count = list_candidate_nodes(t, s0, whole);
        if (random_insertion) {
            const bool left_first = draw % 2 != 0;
            for (int k = 0; k < count; ++k) {
                scan_node(t, waglist[xrandseq[k]], left_first, best);
                if (done(best, stop_at_zero)) break;
            }
        } else if (draw % 2 == 0) {
            for (int k = 0; k < count; ++k) {
                scan_node(t, waglist[k], true, best);
                if (done(best, stop_at_zero)) break;
            }
        } else {
            // Backward: the first candidate is set aside and compared at the end.
            const best_place first = best;
            const double first_bar = first_candidate_bar(first.cost);
            eval_bound = NO_COST;
            best = {NO_COST, -1};
            for (int k = count - 1; k >= 0; --k) {
                scan_node(t, waglist[k], true, best);
                if (done(best, stop_at_zero)) break;
            }
            if (best.cost > first_bar || best.node < 0) best = first;
        }
        return best;
    };
    best_place best = scan(false);
    if (whole_tree_fallback(best)) {
        eval_bound = NO_COST;
        const best_place again = scan(true);
        if (again.cost < NO_COST) best = again;
    }
    if (negative_test_fallback(best)) {
        negative_test_waived = 1;
        for (bool whole : {false, true}) {
            if (whole && !use_treeconstraints) break;
            eval_bound = NO_COST;
            const best_place again = scan(whole);
            if (again.cost < NO_COST) {
                best = again;
                break;
            }
        }
        negative_test_waived = 0;
    }
    if (random_insertion) grow_visiting_order(visit_count, completing);
    return place_taxon(tree, t, best.node, best.cost, false);
}

// Settings and data Wagner trees cannot be built for; checked before anything is changed.
void refuse_unavailable() {
    if (actlandnc && (selected_addseqs || cluster_wagner))
        error_exit("Wagner with clusters or selected add. seqs. not implemented for landmarks");
    if (ntax < 3) error_exit("Cannot build a Wagner tree of fewer than 3 taxa");
}

}  // namespace wagner_build

using namespace wagner_build;

int wagner_build::draw_first_taxon() {
    // Directional costs (of Sankoff characters or complexes) keep the outgroup in place.
    if (!randomize_outgroup || use_constraints || have_asymmetric || have_asym_nuclei) return 0;
    const int r = std::rand() % ntax;
    if (r) swap_first_terminal_data(r);
    return r;
}

void wagner_build::undo_first_taxon(int32_t* tree, int r, bool stopped) {
    if (!r) return;
    if (!stopped) reroot_at_terminal(r);
    swap_first_terminal_data(r);
    // The sets were optimized with the labels exchanged and another rooting. The full score
    // rebuilds lef/rig; the root's two children may change places freely.
    if (!stopped) {
        tree_score_final(tree);
        if (lef[ntax] != 0) std::swap(lef[ntax], rig[ntax]);
    }
}

double wagner_start3(int a, int b, int c) {
    int32_t* tree = engine_tree;
    const int root = ntax, n1 = ntax + 1;
    for (int i = 0; i < ntax; ++i) tree[i] = 0;
    tree[a] = root;
    tree[n1] = root;
    tree[b] = n1;
    tree[c] = n1;
    tree[root] = ntax + 2;
    lef[root] = a;
    rig[root] = n1;
    sis[a] = n1;
    sis[n1] = a;
    lef[n1] = b;
    rig[n1] = c;
    sis[b] = c;
    sis[c] = b;

    reset_step_counters();
    if (inappnucs > 0) reset_nuc_fits();
    int64_t steps = step_lag;
    if (nc8) {
        const downpass_member_fn member = packed_member();
        steps += member(n1);
        steps += member(root);
    }
    if (have_unpacked) {
        continuous_length = 0;
        steps += downpass_node_unpacked(n1);
        steps += downpass_node_unpacked(root);
    }

    std::copy_n(pem[root].set[0], char_cells, pem[root].set[1]);
    if (have_unpacked) sankoff_root_setup();
    // Terminal a's branch set is the root edge's; it is kept current with the others.
    if (nc8)
        for (int v : {n1, a, b, c}) kernels_in_use.finalpass_node(v);
    if (have_unpacked)
        for (int v : {n1, a, b, c}) finalpass_node_wide(v);
    if (use_constraints) wagner_start_tree_constraints();

    if (dovodu) return implied_fit();
    double score = static_cast<double>(steps);
    if (inappnucs > 0) score -= total_xtomin;
    if (true_num_cont) score += continuous_length / 1000 + continuous_step_lag;
    return score;
}

void swap_first_terminal_data(int r) {
    std::swap(pem[0].set[0], pem[r].set[0]);
    // The landmark points go with the rest of the data: the estimates of the build and the
    // scores of a fuse read them by terminal.
    if (actlandnc) lm_swap_terminal_points(0, r);
    if (!have_unpacked) return;
    if (nc16) std::swap(spem16[0].set[0], spem16[r].set[0]);
    if (nc32) std::swap(xpem32[0].set[0], xpem32[r].set[0]);
    if (ncsan16 || ncsan32) {
        // The passes read the working copies of the cost rows; both copies stay alike.
        std::swap(costmat[0].row[0], costmat[r].row[0]);
        if (wkcostmat && wkcostmat != costmat) std::swap(wkcostmat[0].row[0], wkcostmat[r].row[0]);
    }
    if (ncsan16) std::swap(spemsan16[0].set[0], spemsan16[r].set[0]);
    if (ncsan32) std::swap(xpemsan32[0].set[0], xpemsan32[r].set[0]);
    if (inappnucs > 0) nuc_swap_terminal_rows(0, r);
    if (num_cont) std::swap(contmat[0].set[0], contmat[r].set[0]);
}

void reroot_at_terminal(int r) {
    int32_t* anc = engine_tree;
    const int root = ntax;
    if (r != 0) {
        std::swap(anc[0], anc[r]);
        auto relabel = [r](int32_t& v) {
            if (v == 0)
                v = r;
            else if (v == r)
                v = 0;
        };
        for (int v = root; v < hinod; ++v) {
            relabel(lef[v]);
            relabel(rig[v]);
        }
        std::swap(sis[0], sis[r]);
        for (int v = 0; v < hinod; ++v) relabel(sis[v]);
    }
    if (anc[0] == root) return;
    // Every node on the path from terminal 0's parent up takes its old parent (the last one,
    // the root's other child) as a child in the slot that held the node below it.
    const int first = anc[0];
    int prev = 0, u = first, up = anc[first];
    for (;;) {
        const bool last = up == root;
        const int next = last ? (lef[root] == u ? rig[root] : lef[root]) : up;
        const int upup = last ? root : anc[up];
        int other;
        if (lef[u] == prev) {
            lef[u] = next;
            other = rig[u];
        } else {
            rig[u] = next;
            other = lef[u];
        }
        anc[next] = u;
        sis[next] = other;
        sis[other] = next;
        if (last) break;
        prev = u;
        u = up;
        up = upup;
    }
    lef[root] = 0;
    rig[root] = first;
    anc[0] = root;
    anc[first] = root;
    sis[0] = first;
    sis[first] = 0;
}

// Under auto-weighted optimization, and with landmark characters under implied weighting, the
// build scores insertions as unweighted parsimony (the landmark estimates as plain lengths):
// the evaluators are installed with implied weighting off for the while.
namespace {
class wagner_unweighted_build {
public:
    wagner_unweighted_build() : on_(dovodu && (doautowt || actlandnc)) {
        if (!on_) return;
        dovodu = 0;
        select_optimizer();
    }
    ~wagner_unweighted_build() {
        if (!on_) return;
        dovodu = 1;
        select_optimizer();
    }
    wagner_unweighted_build(const wagner_unweighted_build&) = delete;
    wagner_unweighted_build& operator=(const wagner_unweighted_build&) = delete;

private:
    bool on_;
};
}  // namespace

double wagner_build::begin_build(int32_t* tree, uint32_t seed, int& first_taxon) {
    engine_tree = tree;
    const int saved_seed = ranseed;
    ranseed = static_cast<int>(seed);
    random_order_masked(ntax, ladd, 0, nullptr);
    first_taxon = draw_first_taxon();
    if (informative_addseqs) select_addition_sequence();
    // Negative constraints met by positive or tree constraints need an addition order in which
    // no pair settles a group too early.
    if (use_constraints && cncneg && (cncpos || use_treeconstraints)) constrained_addition_order();
    const double score = wagner_start3(ladd[0], ladd[1], ladd[2]);
    if (actlandnc) lm_wagner_add_fermat(ladd[0], ladd[1], ladd[2]);
    ranseed = saved_seed;
    if (dovodu) {
        ins_cost_fixed_fn =
            xdovodu_stat ? kernels_in_use.ins_cost_xiw_fixed : kernels_in_use.ins_cost_iw_fixed;
        numpist = numpistbas;
    }
    wagner_percentage = 0;
    return score;
}

void wagner_tree(int32_t* tree, uint32_t seed) {
    refuse_unavailable();
    wagner_dead_end = 0;
    wagner_unweighted_build scheme;
    if (selected_addseqs) {
        wagner_selected_seqs(tree, seed);
        if (doautowt && wagner_score < 1e10) wagner_score = autowt_tree_score(tree, 1);
        return;
    }
    if (cluster_wagner && cluster_wagner < ntax && !doautowt) {
        wagner_clusters(tree, seed);
        return;
    }
    const int32_t was_in_search = engine_in_search;
    // The clipped side of every evaluation is the new taxon's observed sets, not a rerooted
    // clip, and the node clusters of a swap have nothing to do with the growing tree.
    engine_in_search = 0;

    int r = 0;
    double score = begin_build(tree, seed, r);
    const bool random_insertion = xrandom_addseq && !use_constraints;
    int visit_count = 0;
    if (random_insertion) {
        xrandseq[0] = 0;
        visit_count = 1;
    }

    // Large trees are divided into node clusters once they hold enough taxa to pay for it.
    const int ranked_from = wagner_ranked_taxa > 0 && ntax >= wagner_ranked_taxa &&
                                    !random_insertion && !doautowt && ranked_scan_applies()
                                ? std::max(wagner_ranked_division, 3)
                                : ntax;
    cluster_build_state clusters;
    clusters.placements_free = true;
    bool stopped = false;
    for (int i = 3; i < ntax; ++i) {
        if (report_build_progress(i)) {
            stopped = true;
            break;
        }
        if (i == ranked_from) divide_wagner_tree(tree, clusters);
        if (i < ranked_from)
            score += add_taxon(tree, i, random_insertion, visit_count, ADD_STOP_AT_ZERO);
        else
            score += add_taxon_ranked(tree, i, clusters);
    }

    undo_first_taxon(tree, r, stopped);
    wagner_score = stopped ? 1e10 : score;
    if (doautowt && !stopped) wagner_score = autowt_tree_score(tree, 1);
    wagner_percentage = 0;
    engine_in_search = was_in_search;
}

}  // namespace zem
