// The combined search "xmult": hits of replications (Wagner tree, SPR, TBR, sectorial
// searches, rebuilding, ratchet and drift) whose trees are improved jointly by hybridization
// and/or fusing until the target score is reached, repeated until the best score has been hit
// often enough. Trees enter the buffer only through the slot routines of the search drivers.
#include "consensus/consensus.h"
#include "data/data.h"
#include "engine/collapse.h"
#include "engine/packed.h"
#include "engine/packed_constraints.h"
#include "engine/scoring.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include "links/links.h"
#include "search/constraint_state.h"
#include "search/fuse.h"
#include "search/hybrid.h"
#include "search/mult.h"
#include "search/ratchet.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/rebuild.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/sector_maps.h"
#include "search/sector_search.h"
#include "search/swappers.h"
#include "search/tree_slots.h"
#include "search/wagner.h"
#include "parallel/sister.h"
#include "search/xmult_coord.h"
#include "parallel/parallel.h"
#include "search/xmult_settings.h"
#include "trees/renumber.h"
#include "trees/treebuf.h"
#include "trees/vault.h"
#include "weights/weights.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

namespace zem {

int hitsdone = 0;
double bescore = 1e10;
int startsaveas = 0;

namespace {

constexpr int MAX_SEEDS = 250;

struct xmult_run {
    int32_t* work = nullptr;              // the working tree
    int32_t** list = nullptr;             // the hit's trees, then free slots
    std::vector<uint32_t> seedlist;       // one seed per pass, up to MAX_SEEDS
    uint32_t lowseeds[100] = {};
    int hyb_size = 0;                     // the hybridization buffer size H
    // Autoconstraints: the previous replication's final tree (prevtsp), whether it holds one,
    // and whether the constraint arrays are set up (the ratchet and drift give them back).
    std::vector<int32_t> prev;
    bool prev_set = false;
    bool arrays_ready = false;
    char* arrays_mark = nullptr;
    char* arrays_end = nullptr;
};

bool stop_pending() { return userstop != 0; }

// Stores a tree at slot k with its score: copied, collapsed and filed in its bucket; the buffer
// then holds k + 1 trees.
void store_tree_at(double score, const int32_t* tree, int k) {
    collapse_into_slot(tree, k);
    unlink_check_record(k);
    link_check_record(k);
    treechk[k].score = score;
    trees_in_mem = k + 1;
}

// Stores the tree at slot k (collapsed) in any case; 1 when no tree of slots 0 .. k - 1 is the
// same tree. The caller moves on to the next slot only on 1, so a duplicate is overwritten.
int store_if_unique(const int32_t* tree, int k) {
    collapse_into_slot(tree, k);
    for (int s = 0; s < k; ++s)
        if (same_collapsed_trees(mem_tree[k], mem_tree[s])) return 0;
    return 1;
}

// Scores are compared with a tolerance where they are not whole numbers.
double score_margin() { return dovodu || actlandnc ? 1e-9 : 0; }

// Stores the working tree at the next slot; false when the buffer is full (the search stops).
bool store_working_tree(int32_t* tree) {
    if (trees_in_mem >= maxtrees) {
        report_tree_buffer_full();
        return false;
    }
    store_tree_at(tree_score(tree, 1), tree, trees_in_mem);
    return true;
}

// An error inside the search leaves the user's constraints as they were.
void xmult_recover() {
    autoxmulting = 0;
    release_consensus_constraint();
}

// The constraint arrays of the autoconstraints, at the low end of the arena: set up before the
// first autoconstraint, and again once the ratchet (which gives back the search memory they lie
// in) or drift (which forgets them when it ends) has run. When nothing was left above them
// since, they are taken again from the same place.
void set_up_autoconstraints(xmult_run& run) {
    autoxmulting = 0;
    restore_tree_constraints();
    if (run.arrays_mark && ram_low_mark() == run.arrays_end) ram_release_low(run.arrays_mark);
    run.arrays_mark = ram_low_mark();
    alloc_consensus_constraint();
    run.arrays_end = ram_low_mark();
    autoxmulting = 1;
    run.arrays_ready = true;
    search_recover_hook = xmult_recover;
}

// After a ratchet or drift run by the driver: their own constraint set-up has forgotten the
// driver's arrays, and their recovery hook is gone.
void after_perturbation(xmult_run& run) {
    if (!xmul_autoconst) return;
    run.arrays_ready = false;
    autoxmulting = 0;
    search_recover_hook = xmult_recover;
}

// The ratchet or drift with the driver's iteration count swapped in for the call; trees are
// stored from slot first on (none when first is below 0).
double perturb_tree(xmult_run& run, bool ratchet, int32_t* tree, int first) {
    // The user's iteration count and the replication counter (which keeping the suboptimal
    // trees of a run resets) come back however the run ends.
    struct restore {
        int& iterations;
        int kept, treenum;
        ~restore() {
            iterations = kept;
            current_treenum = treenum;
        }
    };
    int& iterations = ratchet ? ratiters : dftiters;
    const restore back{iterations, iterations, current_treenum};
    iterations = ratchet ? xmul_ratchet : xmul_drift;
    const double score = ratchet ? ratchet_core(tree, 0, first, nullptr, 0)
                                 : drift_core(tree, 0, first, nullptr, 0);
    after_perturbation(run);
    return score;
}

// The ratchet and drift with the driver's iteration counts on the working tree. With h above 1
// the working tree is stored first and each stores its own trees after it (h in all for the
// replication), the working tree then reloaded from the last stored tree; with h = 1 they work
// on the working tree alone. False when the buffer is full.
bool xmult_perturb(xmult_run& run, int32_t* tree, int h, double& score,
                   const std::function<bool()>& reached_giveup) {
    const bool ratchet = xmul_ratchet && !stop_pending() && !reached_giveup();
    if (!ratchet && !(xmul_drift && !stop_pending() && !reached_giveup())) return true;
    const int kept_max = maxtrees;
    // They set up constraint arrays of their own.
    autoxmulting = 0;
    int first = -1;
    if (h > 1) {
        if (!store_working_tree(tree)) return false;
        first = trees_in_mem - 1;
        maxtrees = std::min(kept_max, first + h);
    }
    auto reload = [&] {
        if (first >= 0) copy_tree_vector(schgettree(mem_tree[trees_in_mem - 1]), tree);
    };
    if (ratchet) {
        score = std::min(score, perturb_tree(run, true, tree, first));
        reload();
    }
    if (xmul_drift && !stop_pending() && !reached_giveup()) {
        score = std::min(score, perturb_tree(run, false, tree, first));
        reload();
    }
    maxtrees = kept_max;
    // With h = 1 the tree reached is stored by the caller, and its score counts; otherwise the
    // best stored counts.
    if (first < 0) {
        score = tree_score(tree, 1);
        return true;
    }
    score = 1e10;
    for (int s = first; s < trees_in_mem; ++s)
        score = std::min(score, tree_score(schgettree(mem_tree[s]), 1));
    return true;
}

// The strict consensus of the working tree and the previous tree as the hard constraint of the
// phases that follow (the autoconstraint stage of level L); true when imposed.
bool autoconstraint_stage(xmult_run& run, int32_t* tree, int level, int call_first) {
    if (xmul_autoconst != level || !run.prev_set) return false;
    const bool stored = trees_in_mem > call_first;
    const bool mixed = xmul_xmix && (current_treenum > 1 || (xmul_prvmix && trees_in_mem > 0));
    if (!stored && !mixed) return false;
    if (!run.arrays_ready || !consensus_constraint_ready()) set_up_autoconstraints(run);
    impose_consensus_constraint(tree, run.prev.data());
    return true;
}

// n replications from seed; their trees are stored from trees_in_mem on. The best score among
// them (1e10 when none).
// A replication's Wagner tree. Group constraints beside a tree constraint can lead a build
// into a dead end (its last taxon has no branch within them) although trees keep them all: the
// build is made again from other addition sequences before the search gives up with the error.
void build_keeping_constraints(int32_t* tree, uint32_t seed) {
    struct allowed_here {
        int kept = wagner_dead_end_allowed;
        allowed_here() { wagner_dead_end_allowed = 1; }
        ~allowed_here() { wagner_dead_end_allowed = kept; }
    } allowed;
    wagner_tree(tree, seed);
    for (uint32_t again = 1; wagner_dead_end && again < 50 && !stop_pending(); ++again) {
        const uint32_t other = seed + again * 7919u;  // 0 and ~0 are no seeds of their own
        wagner_tree(tree, other == 0 || other == ~0u ? 1u : other);
    }
    if (wagner_dead_end && !stop_pending())
        error_exit("Sorry, cannot build a tree with specified constraints");
}

double xmult_replications(xmult_run& run, int n, uint32_t seed) {
    if (n < 1) n = 1;
    const int kept_seed = ranseed;
    struct restore {
        int seed;
        ~restore() { ranseed = seed; }
    } restorer{kept_seed};
    if (xmul_hold == 0 || maxtrees - trees_in_mem < n) {
        report_tree_buffer_full();
        return 1e10;
    }
    // The trees kept per replication.
    int h = std::max(1, xmul_hold);
    while (h > 1 && n * h > maxtrees - trees_in_mem) --h;
    std::srand(seed);
    uint32_t rep_seed = static_cast<uint32_t>(std::rand());
    double best = 1e10;
    int32_t* tree = run.work;
    const int kept_max = maxtrees;
    const int call_first = trees_in_mem;
    // At level 1 a replication mixes with the last tree of the buffer when asked to.
    if (xmul_autoconst == 1 && xmul_xmix && (current_treenum > 0 || xmul_prvmix) &&
        trees_in_mem > 0) {
        copy_tree_vector(schgettree(mem_tree[trees_in_mem - 1]), run.prev.data());
        run.prev_set = true;
    }
    if (xmul_autoconst) autoxmulting = 1;
    std::vector<int32_t> kept_whole;
    for (int k = 1; k <= n && !stop_pending(); ++k) {
        sub_replication = k;
        ++current_treenum;
        std::srand(rep_seed);
        const uint32_t wag_seed = static_cast<uint32_t>(std::rand());
        curalg = ALG_WAG;
        if (xmul_autoconst) restore_tree_constraints();
        build_keeping_constraints(tree, wag_seed);
        if (stop_pending()) break;
        bool constrained = autoconstraint_stage(run, tree, 1, call_first);
        if (k < 100) {
            run.lowseeds[k - 1] = rep_seed;
            uint32_t next = static_cast<uint32_t>(std::rand());
            next_replication_seed(run.lowseeds, k, next);
            rep_seed = next;
        } else {
            rep_seed = static_cast<uint32_t>(std::rand());
        }
        // The swappers keep no extra trees.
        maxtrees = trees_in_mem;
        double score;
        // No SPR phase with landmarks: TBR does all the swapping.
        const bool spr = !skip_spr_phase && !actlandnc;
        if (spr) {
            curalg = ALG_SPR;
            score = spr_swap(tree, 0, 0);
        }
        constrained = autoconstraint_stage(run, tree, 2, call_first) || constrained;
        curalg = ALG_TBR;
        reset_errmarg_stage();
        score = tbr_swap(tree, 0, spr ? -1 : 0);
        constrained = autoconstraint_stage(run, tree, 3, call_first) || constrained;
        maxtrees = kept_max;
        std::function<bool()> reached_giveup = [&] {
            return xmul_giveup >= 0 && score <= xmul_giveup;
        };
        // Constrained sectors: the groups the constraint leaves unresolved, which under an
        // autoconstraint are those where the two trees disagree.
        const bool css = xmul_autoconst ? constrained : use_treeconstraints && hardconst;
        if (!stop_pending() && xmul_css && css && !reached_giveup()) {
            curalg = ALG_SECT;
            score = sector_search_css(tree);
        }
        if (xmul_autoconst) restore_tree_constraints();
        if (!stop_pending() && xmul_rss && !reached_giveup()) score = sector_search_rss(tree);
        if (!stop_pending() && xmul_xss && !reached_giveup()) score = sector_search_xss(tree);
        if (!stop_pending() && num_rebuilds && !reached_giveup()) {
            const int kept_cycles = rebuild_numhybrid;
            rebuild_numhybrid = 0;
            for (int c = 0; c < num_rebuilds && !stop_pending(); ++c) {
                std::vector<int32_t> before(tree, tree + hinod);
                curalg = ALG_REB;
                maxtrees = trees_in_mem;
                const double s = rebuild_cycle(tree);
                maxtrees = kept_max;
                if (s <= score)
                    score = s;
                else
                    std::copy(before.begin(), before.end(), tree);
            }
            rebuild_numhybrid = kept_cycles;
            curalg = ALG_REB;
        }
        // The tree the replication holds before the ratchet and drift change it: complete,
        // since the Wagner tree was built (an interrupted swap or sector search leaves it whole).
        if (trees_in_mem == 0) kept_whole.assign(tree, tree + hinod);
        const int before_perturb = trees_in_mem;
        if (!xmult_perturb(run, tree, h, score, reached_giveup)) break;
        if (xmul_autoconst) autoxmulting = 1;
        // The ratchet and drift stored their trees themselves when h is above 1.
        if (trees_in_mem == before_perturb && (!stop_pending() || userstop == 5)) {
            if (!store_working_tree(tree)) break;
        }
        // A replication stopped before its tree was kept reports no score of its own, unless
        // the search holds no tree at all: then the tree it had reached is kept, so that an
        // interrupt soon after the start still ends with the best complete tree found.
        if (trees_in_mem == before_perturb) {
            if (trees_in_mem == 0 && !kept_whole.empty()) {
                const double whole = tree_score(kept_whole.data(), 1);
                if (store_working_tree(kept_whole.data())) best = std::min(best, whole);
            }
            break;
        }
        if (reached_giveup()) userstop = 5;
        if (xmul_autoconst) {
            copy_tree_vector(tree, run.prev.data());
            run.prev_set = true;
        }
        best = std::min(best, score);
        xmult_coord_replication_score(score);
        if (overall_bestscore < 0 || overall_bestscore > score) overall_bestscore = score;
        if (xreports && xreport_status_trees > 0 && current_treenum % xreport_status_trees == 0)
            search_report(best, 1);
        else
            search_report(best, 0);
    }
    if (xmul_autoconst) restore_tree_constraints();
    autoxmulting = 0;
    if (userstop == 5) userstop = 0;
    maxtrees = kept_max;
    return best;
}

// The trees of the hit (slots first .. trees_in_mem - 1) into the list, then the free slots.
int list_hit_trees(xmult_run& run, int first) {
    int n = 0;
    for (int s = first; s < trees_in_mem; ++s) run.list[n++] = mem_tree[s];
    return n;
}

// The score of a stored tree (collapse marks ignored).
double slot_score(int s) { return tree_score(schgettree(mem_tree[s]), 1); }

double best_of_hit(int first) {
    double best = 1e10;
    for (int s = first; s < trees_in_mem; ++s) best = std::min(best, slot_score(s));
    return best;
}

// With "dumpfuse", recombined trees above the target are dropped (they would clog the buffer).
bool above_target(double score) {
    return score > xmul_target + score_margin();
}

// Fuses the hit's trees; the new trees join the buffer.
double fuse_hit_trees(xmult_run& run, int first, double bound) {
    int count = list_hit_trees(run, first);
    if (count < 2) return best_of_hit(first);
    if (trees_in_mem + xmul_fuserounds > maxtrees) {
        report_tree_buffer_full();
        return best_of_hit(first);
    }
    for (int k = 0; k < xmul_fuserounds; ++k) run.list[count + k] = mem_tree[trees_in_mem + k];
    const int initial = count;
    const int kept_alg = curalg;
    curalg = ALG_FUSE;
    treechkshift = -1;
    const int before = trees_in_mem;
    const double best = fuse_trees(count, run.list, xmul_fuserounds, bound);
    trees_in_mem += count - initial;
    curalg = kept_alg;
    if (xmul_dumpfuse && !fusetakequals && above_target(best)) trees_in_mem = before;
    return best;
}

// Hybridizes the hit's trees; the final set replaces them.
double hybridize_hit_trees(xmult_run& run, int first, double bound) {
    int count = list_hit_trees(run, first);
    if (count < 2) return best_of_hit(first);
    int capacity = count;
    for (int s = trees_in_mem; s < maxtrees && capacity < run.hyb_size; ++s)
        run.list[capacity++] = mem_tree[s];
    if (capacity < count + 2) {
        report_tree_buffer_full();
        return best_of_hit(first);
    }
    for (int i = 0; i < count; ++i)
        if (!tree_has_inner_node(run.list[i])) return best_of_hit(first);
    const int initial = count;
    const int kept_alg = curalg;
    const int kept_reps = current_replication;
    const double best = hybridize_trees(count, run.list, hyb_numinrounds, capacity, 1, bound);
    current_replication = kept_reps;
    curalg = kept_alg;
    // The final set is in the hit's slots and the free slots after them, in list order.
    trees_in_mem = first + count;
    if (xmul_dumpfuse && above_target(best)) trees_in_mem = std::min(trees_in_mem, first + initial);
    return best;
}

// Fusing of the hit's trees taking exchanges of equal score, with no bound: more trees of the
// best score after the hit.
double multiply_by_fusing(xmult_run& run, int first, double score) {
    if (trees_in_mem - first < 2) return score;
    const int kept = fusetakequals;
    fusetakequals = 1;
    const double best = fuse_hit_trees(run, first, 0);
    fusetakequals = kept;
    return std::min(score, best);
}

// Random and exclusive sectors, the ratchet and drift run again on each tree of the hit, each
// result replacing its tree; the best score (the one given when none of random sectors, the
// ratchet and drift is on).
double retouch_hit_trees(xmult_run& run, int first, double score) {
    if (!xmul_rss && !xmul_ratchet && !xmul_drift) return score;
    double best = 1e10;
    int32_t* tree = run.work;
    auto reached_giveup = [](double sc) { return xmul_giveup >= 0 && sc <= xmul_giveup; };
    const int kept_count = trees_in_mem;
    for (int k = first; k < kept_count; ++k) {
        const uint32_t seed = static_cast<uint32_t>(std::rand());
        copy_tree_vector(schgettree(mem_tree[k]), tree);
        double sc = tree_score(tree, 1);
        bool end = false;
        if (xmul_rss) {
            sc = sector_search_rss(tree);
            end = stop_pending();
        }
        if (!end && xmul_xss) {
            sc = sector_search_xss(tree);
            end = stop_pending() || reached_giveup(sc);
        }
        if (!end && !xmul_ratchet && !xmul_drift) end = reached_giveup(sc);
        for (const bool ratchet : {true, false}) {
            if (end || !(ratchet ? xmul_ratchet : xmul_drift)) continue;
            std::srand(seed);
            sc = perturb_tree(run, ratchet, tree, -1);
            end = stop_pending() || reached_giveup(sc);
        }
        // The tree kept is the one reached, also when a stop or the give-up score ended the
        // loop.
        sc = tree_score(tree, 1);
        store_tree_at(sc, tree, k);
        best = std::min(best, sc);
        if (overall_bestscore < 0 || overall_bestscore > sc) overall_bestscore = sc;
        if (end) break;
    }
    if (userstop == 5) userstop = 0;
    trees_in_mem = kept_count;
    return best;
}

// Drops the hit's trees that score worse than score; the others go down from the hit's first
// slot on (the trees kept before the hit are dropped only when the hit's trees are kept).
void filter_hit_trees(int first, double score) {
    const double margin = score_margin();
    int next = std::max(first, 0);
    for (int s = first; s < trees_in_mem; ++s) {
        const double sc = slot_score(s);
        if (sc - margin > score) continue;
        if (s != next) copy_tree_to_slot(mem_tree[s], next);
        treechk[next].score = sc;
        ++next;
    }
    trees_in_mem = next;
}

bool use_hybridization(xmult_run& run, int first) {
    if (!driver_autoselect_ga) return dotreehyb != 0;
    const int n = std::min(list_hit_trees(run, first), std::max(run.hyb_size, 2));
    if (n < 2) return dotreehyb != 0;
    // Copies without collapse marks.
    std::vector<int32_t> copies(static_cast<size_t>(n) * static_cast<size_t>(hinod));
    std::vector<int32_t*> trees(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        int32_t* t = &copies[static_cast<size_t>(i) * static_cast<size_t>(hinod)];
        for (int v = 0; v < hinod; ++v) t[v] = run.list[i][v] & 0x7fffffff;
        trees[static_cast<size_t>(i)] = t;
    }
    const double d = mean_exchange_proportion(trees.data(), n);
    const bool hybrid = d < driver_autoselect_limit;
    if (xmul_verbose) {
        print_strings("  NOTE: Picking ", hybrid ? "tree hybridization " : "tree fusing ");
        print_formatted("to improve the trees found (score %.3f)", d);
        print_newline();
    }
    return hybrid;
}

// Keeps the trees from slot first on that do not score above limit and equal no tree kept
// before them, from slot to on (to is not above first); returns the new count of trees.
int compact_trees(int first, int to, double limit) {
    int next = to;
    const int count = trees_in_mem;
    for (int s = first; s < count; ++s) {
        if (slot_score(s) - score_margin() > limit) continue;
        if (store_if_unique(schgettree(mem_tree[s]), next)) ++next;
    }
    return next;
}

// Keeps the trees of the hit that do not score above the target, without duplicates, from
// startsaveas on (when a better score was found, the trees of earlier hits are dropped).
void keep_hit_trees(int first, double target) {
    clear_check_buckets();
    if (use_treeconstraints) tree_constraint_sizes();
    trees_in_mem = compact_trees(first, std::min(startsaveas, first), target);
    startsaveas = trees_in_mem;
}

// Room for more replications and a recombination of the hit: when the buffer runs short, the
// hit keeps only its trees of the best score.
void make_room(int first, int needed, double best) {
    if (trees_in_mem + needed <= maxtrees) return;
    trees_in_mem = compact_trees(first, first, best);
}

// Consensus stabilization: the running consensus of the trees found, checked at growing
// intervals of hits; a check that loses no group counts as a stabilization.
struct consensus_state {
    std::vector<int32_t> prev, cur, tmp, glob;
    std::vector<int> indnodz;  // node count of each stabilization, at most xmul_consense
    int conhitsdone = 0, unconshits = 0, nexcon = 0, prevcon = 0, firstcontry = 1;
    int stabilized = 0;
    bool have_cons = false;
    void reset() {
        conhitsdone = unconshits = prevcon = stabilized = 0;
        have_cons = false;
        nexcon = xmul_conbase;
        firstcontry = 1;
    }
};

// The groups of a consensus; none before any tree entered it.
int consensus_nodes(const std::vector<int32_t>& t) {
    return t.empty() ? 0 : t[static_cast<size_t>(ntax)] - ntax - 1;
}

// The taxon set of every node of a tree (present nodes, left-out taxa ignored; rows of words).
std::vector<uint32_t> node_sets(const int32_t* t, int words) {
    std::vector<uint32_t> sets(static_cast<size_t>(hinod) * static_cast<size_t>(words), 0);
    for (int x = 0; x < ntax; ++x) {
        if (t[x] == 0 || (contaxex && contaxex[x])) continue;
        for (int v = x;; v = t[v]) {
            sets[static_cast<size_t>(v) * words + static_cast<size_t>(x >> 5)] |= 1u << (x & 31);
            if (v == ntax) break;
        }
    }
    return sets;
}

// The strict consensus of a and b (any number of children per node) into out: the groups of
// a that b has too. Taxa left out of the consensus (contaxex) are pruned from it, and the
// groups are compared without them: a group that only differs by them is kept once.
void consensus_pair(const int32_t* a, const int32_t* b, std::vector<int32_t>& out) {
    packed_counts_scope packed;
    const int words = (ntax + 31) / 32;
    const std::vector<uint32_t> sa = node_sets(a, words), sb = node_sets(b, words);
    auto group = [&](const std::vector<uint32_t>& sets, int v) {
        return std::vector<uint32_t>(sets.begin() + static_cast<ptrdiff_t>(v) * words,
                                     sets.begin() + static_cast<ptrdiff_t>(v + 1) * words);
    };
    std::set<std::vector<uint32_t>> groups;
    for (int v = ntax + 1; v < b[ntax]; ++v) groups.emplace(group(sb, v));
    std::vector<int32_t> removed(static_cast<size_t>(hinod) + 1, 0);
    for (int v = ntax + 1; v < a[ntax]; ++v) {
        const std::vector<uint32_t> g = group(sa, v);
        bool drop = !groups.count(g);
        if (!drop && contaxex) {
            // Without the left-out taxa a node may hold fewer than two taxa, or the same
            // taxa as its ancestor.
            int members = 0;
            for (uint32_t w : g) members += __builtin_popcount(w);
            drop = members < 2 || (a[v] >= ntax && g == group(sa, a[v]));
        }
        removed[static_cast<size_t>(v)] = drop ? 1 : 0;
    }
    std::vector<int32_t> result(a, a + hinod);
    if (contaxex)
        for (int x = 0; x < ntax; ++x)
            if (contaxex[x]) result[static_cast<size_t>(x)] = 0;
    result.push_back(0);
    renumber_tree(result.data(), removed.data());
    canonical_renumber(result.data());
    out.swap(result);
}

// The trees from slot from on within limit (or the consensus trees the tasks of a job sent to
// the vault) merged into the consensus of the last check; true when the running consensus lost
// no group.
bool check_consensus_stability(consensus_state& cs, double limit, bool from_vault) {
    bool any = false;
    std::vector<int32_t> tree(static_cast<size_t>(hinod));
    const int from = from_vault ? 0 : cs.prevcon, to = from_vault ? trees_in_vault : trees_in_mem;
    for (int i = from; i < to; ++i) {
        const int32_t* t = from_vault ? vault_tree[i] : schgettree(mem_tree[i]);
        // A rescored tree of the best score may differ from it in the last digits (landmarks,
        // implied weights): the driver's margin keeps it in.
        if (!from_vault && tree_score(const_cast<int32_t*>(t), 1) - score_margin() > limit)
            continue;
        std::copy(t, t + hinod, tree.begin());
        if (!any && contaxex)
            consensus_pair(tree.data(), tree.data(), cs.cur);  // the tree without the left-out taxa
        else if (!any)
            cs.cur = tree;
        else
            consensus_pair(cs.cur.data(), tree.data(), cs.cur);
        any = true;
    }
    if (cs.cur.empty()) return false;
    if (cs.firstcontry) {
        cs.prev = cs.cur;
        return false;
    }
    consensus_pair(cs.prev.data(), cs.cur.data(), cs.tmp);
    if (consensus_nodes(cs.tmp) == consensus_nodes(cs.prev)) return true;
    cs.prev = cs.tmp;
    return false;
}

// After count hits (more than one when other tasks of a job sent theirs to the vault).
void consensus_after_hit(consensus_state& cs, double limit, int count = 1, bool from_vault = false) {
    cs.conhitsdone += count;
    cs.unconshits += count;
    if (from_vault ? cs.unconshits < cs.nexcon : cs.unconshits != cs.nexcon) return;
    cs.have_cons = true;
    const bool stable = check_consensus_stability(cs, limit, from_vault);
    if (from_vault) trees_in_vault = 0;
    cs.unconshits = 0;
    cs.prevcon = trees_in_mem;
    const int step = std::max(cs.conhitsdone * xmul_confactor / 100, xmul_conbase);
    cs.nexcon = xmul_conmax && step > xmul_conmax ? xmul_conmax : step;
    cs.firstcontry = 0;
    if (stable) {
        // Stabilizations may go on past the count asked for while hits remain: only that
        // many are recorded.
        if (static_cast<int>(cs.indnodz.size()) < xmul_consense)
            cs.indnodz.push_back(consensus_nodes(cs.prev));
        cs.conhitsdone = 0;
        if (cs.stabilized == 0)
            cs.glob = cs.prev;
        else
            consensus_pair(cs.prev.data(), cs.glob.data(), cs.glob);
        ++cs.stabilized;
        ++current_replication;
        cs.nexcon = xmul_conbase;
        cs.firstcontry = 1;
    }
    if (xmul_verbose) {
        print_formatted("\n\n   Calculated consensus (%i nodes) (%s)\n", consensus_nodes(cs.prev),
                        elapsed_hms());
        if (!cs.stabilized)
            print_strings("   Consensus not yet stabilized");
        else
            print_formatted("   Consensus stabilized %i times%s", cs.stabilized,
                            stable ? "" : " (current is not yet stable)");
        if (cs.stabilized < xmul_consense)
            print_formatted("\n   Next consensus calculation: %i more hits", cs.nexcon - cs.unconshits);
        else
            print_strings("\n   No need to continue searching...");
        print_strings("\n\n");
    }
}

// Between rounds of recombination the generator is reseeded from the seed in force; the next
// seed is drawn from it. A seed of 0 would seed from the clock: 1 is taken instead.
uint32_t reseed_round(uint32_t seed) {
    ranseed = static_cast<int>(seed * 100u / 7u);
    if (ranseed == 0) ranseed = 1;
    seed_random();
    return static_cast<uint32_t>(std::rand());
}

// ---- Builders and fusers ("pcoord 2") -------------------------------------------------------------

void store_builder_tree(const int32_t* tree) {
    std::vector<int32_t> t(tree, tree + std::max(hinod, nodz));
    store_tree_at(tree_score(t.data(), 1), t.data(), trees_in_mem);
}

// A fuser's replications are its builders' trees: n of them taken into the buffer.
double fuser_take_in(int first, int n) {
    fuser_collect_trees(std::max(1, n), store_builder_tree);
    return best_of_hit(first);
}

// A round of recombination of a fuser: the builders are asked to retouch what it took in
// during the first rounds, and more trees are taken in.
double fuser_round(int first, int round, int n) {
    if (round < xmul_retouch) ask_builders_retouch();
    return fuser_take_in(first, n);
}

// A builder: single replications whose trees go to its group's fuser, until the fuser (or the
// master) stops it; then the fuser's final score decides which of its trees it keeps.
void build_for_fuser(xmult_run& run, uint32_t seed) {
    drop_stale_fuser_score();
    xmult_coord_show("build");
    // The first replication has no previous tree to constrain it, nor constraint sectors;
    // with "*" a Wagner tree built first (and replaced by the replication's trees) does.
    const int kept_auto = xmul_autoconst, kept_css = xmul_css;
    const bool wagstart = xmul_wagstart && !stop_pending();
    if (wagstart) {
        curalg = ALG_WAG;
        wagner_tree(run.work, static_cast<uint32_t>(std::rand()));
        if (!stop_pending()) store_working_tree(run.work);
    } else {
        xmul_autoconst = xmul_css = 0;
    }
    bool first_done = false;
    while (!stop_pending()) {
        int from = trees_in_mem;
        current_treenum = 1;
        const double s = xmult_replications(run, 1, seed);
        if (!first_done) {
            xmul_autoconst = kept_auto;
            xmul_css = kept_css;
            first_done = true;
            if (wagstart && from == 1 && trees_in_mem > 1) {
                for (int k = 1; k < trees_in_mem; ++k) {
                    copy_tree_to_slot(mem_tree[k], k - 1);
                    treechk[k - 1].score = treechk[k].score;
                }
                --trees_in_mem;
                from = 0;
            }
        }
        bescore = std::min(bescore, s);
        seed = static_cast<uint32_t>(std::rand());
        if (stop_pending() || builder_exchange_trees(from)) break;
        if (coordinator_wants_retouch > 0) {
            xmult_coord_show("retouch");
            trees_in_mem = std::min(coordinator_wants_retouch, trees_in_mem);
            coordinator_wants_retouch = 0;
            seed = reseed_round(seed);
            bescore = std::min(bescore, retouch_hit_trees(run, 0, s));
            xmult_coord_show("build");
            if (stop_pending() || builder_exchange_trees(0)) break;
        }
    }
    xmul_autoconst = kept_auto;
    xmul_css = kept_css;
    const double fused = receive_fuser_score();
    if (fused < 0) return;
    if (fused < bescore - score_margin()) {
        trees_in_mem = 0;
    } else {
        clear_check_buckets();
        trees_in_mem = compact_trees(0, 0, std::min(fused, bescore));
    }
}

}  // namespace

void run_xmult_search() {
    const bool sectors = xmul_rss || xmul_css || xmul_xss;
    if (xmul_ratchet && use_sectsch_priv_buf && sectors && dovodu && inappnucs > 0)
        error_exit("Sorry, the use of ratchet with implied weighting, character\n"
                   "dependences, sectorial searches, and independent matrix buffers\n"
                   "is not allowed; either turn matrix buffer off (with \"sect:noxbu;\"),\n"
                   "or one of the other options.");
    if (xmul_ratchet && !use_permanent_threads && threads_to_use != 0)
        error_exit("Sorry, combining \"xmult\" with \"ratchet\" and multiple-threads\n"
                   "requires that the threads be left as suspended.\n"
                   "You can do this with the \"lmark xthreads;\" option.");
    if (dovodu && disable_tfusing)
        error_exit("Sorry, not enough RAM allocated for tree-fusing under implied weights");
    if (have_asymmetric && xmul_xss)
        error_exit("Some characters are Sankoff and asymmetric: can't run exclusive sectors");
    if (num_fuses_all_starts && xmul_retouch && sectors)
        error_exit("Cannot retouch trees with sectorial searches that do fusing;\n"
                   "either turn off retouch (\"xmult:noretouch\", or fusing (\"sectsch:nofuse\").");
    if (xmul_keepall && xmul_filter)
        error_exit("Options \"filter\" and \"keep\" are not valid together; use one or the other");
    if (xmul_filter && xmul_retouch && xmul_filter <= xmul_retouch)
        error_exit("Number for \"filter\" must be larger than for \"retouch\"");
    xmult_coord_checks();
    const double kept_suboptimal = suboptimal;
    const double kept_target = xmul_target;
    const int kept_bufsize = sectsch_priv_bufsize;
    // The settings the search changes for its own time come back however it ends.
    struct settings_restore {
        double sub, target;
        int bufsize;
        ~settings_restore() {
            suboptimal = sub;
            xmul_target = target;
            sectsch_priv_bufsize = bufsize;
        }
    };
    const settings_restore settings_back{kept_suboptimal, kept_target, kept_bufsize};
    bescore = 1e10;
    xmult_run run;
    int R = std::max(1, xmul_replications);
    if (dotreehyb || driver_autoselect_ga || xmul_hfuse) {
        run.hyb_size = 20 * R + 2 * hyb_numinrounds + 1;
        if (hyb_samplesize > 20 * R) run.hyb_size += (hyb_samplesize - 20 * R) * hyb_outrounds;
        alloc_hybrid_buffers(run.hyb_size);
    }
    // A coordinated search forgets its coordinator however it ends.
    struct coord_restore {
        ~coord_restore() { xmult_coord_end(); }
    };
    const coord_restore coord_back;
    xmult_coord_setup();
    // Heap memory: the ratchet gives the arena's search memory back while it runs.
    std::vector<int32_t> work(static_cast<size_t>(hinod) + 1);
    std::vector<int32_t*> list(static_cast<size_t>(std::max(maxtrees, run.hyb_size)) + 1);
    run.work = work.data();
    run.list = list.data();
    if (xmul_autoconst) run.prev.assign(static_cast<size_t>(hinod) + 1, 0);
    if (!xmul_autoconst && xmul_css && !do_constraints)
        error_exit("Constraint-based sectorial searches require tree constraints");
    seed_random();
    hitsdone = 0;
    if (xmul_target == 1e10) xmul_target = -1.0;
    const bool recombines = xmul_fuserounds || dotreehyb || driver_autoselect_ga;
    if (xmul_target >= 0 && !recombines)
        error_exit("To search for a target score, must use fusing or hybridization");
    xreports = report_status + xreport_status_trees + xreport_status_reps + xreport_status_time;
    curalg = current_replication = current_treenum = 0;
    search_report(-1.0, 0);
    if (xmul_giveup >= 0) set_findscores(xmul_giveup);
    suboptimal = 0;
    if (xmul_giveup >= 0 && xmul_target < 0) xmul_target = xmul_giveup;
    if (xmul_target < 0) xmul_target = 1e10;
    const bool target_given = kept_target >= 0;
    // Sectors of data with complexes of linked characters use no private matrix buffer.
    if (inappnucs > 0) sectsch_priv_bufsize = 0;
    startsaveas = trees_in_mem;
    uint32_t seed = static_cast<uint32_t>(std::rand());
    consensus_state cs;
    cs.reset();
    const bool consensing = xmul_consense > 0;
    int level_passes = 0, level_changes = 0;
    int hybrids_done = 0, gfusesdone = 0;
    if (consensing && get_collapse_rule() < 5) {
        warn_user("To stabilize consensus, tree collapsing will be re-set to TBR");
        set_collapse_rule(6);
        set_collapser();
    }
    const bool fuser = xmult_coord_fuser(), builder = xmult_coord_builder();
    if (fuser) xmult_coord_show("fuse");
    if (builder) build_for_fuser(run, seed);
    while (!builder) {
        if (stop_pending() ||
            !(hitsdone < xmul_hits || (consensing && cs.stabilized < xmul_consense))) {
            // Tasks sharing their scores agree on the end; a better score of another task
            // sends this one searching again.
            if (!xmult_shared_scores(run.hyb_size)) break;
            xmult_coord_restart = 0;
            gfusesdone = 0;
            continue;
        }
        const int first = trees_in_mem;
        int hit_first = first;  // where the trees kept at the hit's end are taken from
        // A target taken from another task leaves startsaveas at 0: the trees held from
        // earlier hits are worse than it and give way to the first hit kept from now on.
        startsaveas = std::min(startsaveas, first);
        current_treenum = 0;
        overall_bestscore = -1.0;
        R = std::max(1, xmul_replications);  // level checks may change it
        double s = fuser ? fuser_take_in(first, R) : xmult_replications(run, R, seed);
        uint32_t next = static_cast<uint32_t>(std::rand());
        if (!consensing && run.seedlist.size() < MAX_SEEDS) {
            run.seedlist.push_back(seed);
            next_replication_seed(run.seedlist.data(), static_cast<int>(run.seedlist.size()) - 1,
                                  next);
            run.seedlist.back() = next;
        }
        seed = next;
        // Level check every xmul_chklevel + 1 passes, from the changes counted meanwhile.
        if (xmul_chklevel && ++level_passes > xmul_chklevel) {
            level_passes = 0;
            adjust_search_level(level_changes, xmul_chklevel, 1);
            level_changes = 0;
        }
        bool raised = false;
        int level_rounds = 0;
        // Inside the improvement loops: from the third round on each round counts a change,
        // and every xmul_chklevel rounds the effort is raised at once.
        auto count_level_round = [&] {
            if (!xmul_chklevel) return;
            if (++level_rounds >= 3) ++level_changes;
            if (level_rounds % xmul_chklevel == 0) {
                adjust_search_level(3, 1, 0);
                raised = true;
            }
        };
        // The rounds of recombination go on while the score is above both the target and the
        // give-up score: a target no search reaches keeps them going until a stop (a time-out).
        auto above = [](double sc) { return xmul_giveup < 0 || sc > xmul_giveup; };
        const bool above_giveup = above(s);
        const bool hybrid = trees_in_mem - first > 1 && use_hybridization(run, first);
        // Hybridization chosen by itself works on more builds than fusing would.
        int hyb_reps = R;
        if (hybrid && driver_autoselect_ga) {
            const int builds = std::max(R, static_cast<int>(hybrid_extra_repls_factor * R));
            hyb_reps = builds;
            seed_random();
            seed = static_cast<uint32_t>(std::rand());
            if (xmul_verbose) {
                print_formatted("  Will complete %i builds to input to hybridization (%i more needed) ",
                                builds, builds - R);
                print_newline();
            }
            if (builds > R && above_giveup && !stop_pending())
                s = std::min(s, (fuser ? fuser_take_in(first, builds - R)
                                          : xmult_replications(run, builds - R, seed)));
        }
        const double hyb_bound = xmul_giveup >= 0 ? xmul_giveup : -1.0;
        const bool fusing = xmul_fuserounds && !(driver_autoselect_ga && hybrid);
        // Fusing stops at the give-up score (0: no bound).
        const double bound = xmul_giveup > 0 ? xmul_giveup : 0.0;
        if (hybrid && above_giveup && !stop_pending()) {
            s = std::min(s, hybridize_hit_trees(run, first, hyb_bound));
            xmult_coord_round_score(s);
            for (int round = 0; s > xmul_target && above(s) && !stop_pending(); ++round) {
                count_level_round();
                seed = reseed_round(seed);
                trees_in_mem = std::min(trees_in_mem, first + hyb_reps);
                const double t = fuser                   ? fuser_round(first, round, hyb_reps)
                                 : round < xmul_retouch ? retouch_hit_trees(run, first, s)
                                                        : xmult_replications(run, hyb_reps, seed);
                if (t <= s || !stop_pending()) s = std::min(s, t);
                if (stop_pending()) break;
                s = std::min(s, hybridize_hit_trees(run, first, hyb_bound));
                xmult_coord_round_score(s);
            }
        }
        if (fusing && above_giveup && !stop_pending() && trees_in_mem - first > 1) {
            s = std::min(s, fuse_hit_trees(run, first, bound));
            xmult_coord_round_score(s);
            int unfiltered = 0;
            for (int round = 0; s > xmul_target && above(s) && !stop_pending(); ++round) {
                count_level_round();
                seed = reseed_round(seed);
                make_room(first, std::max(1, R / 2) + xmul_fuserounds + 2, s);
                const double t = fuser ? fuser_round(first, round, R)
                                 : round < xmul_retouch
                                     ? retouch_hit_trees(run, first, s)
                                     : xmult_replications(run, std::max(1, R / 2), seed);
                if (t <= s || !stop_pending()) s = std::min(s, t);
                if (stop_pending()) break;
                s = std::min(s, fuse_hit_trees(run, first, bound));
                xmult_coord_round_score(s);
                if (s > xmul_target && xmul_filter && ++unfiltered >= xmul_filter) {
                    filter_hit_trees(first, s);
                    unfiltered = 0;
                }
            }
        }
        if (raised) level_passes = level_changes = 0;
        if (!hybrid && !fusing && s > xmul_target && xmul_target < 1e10) {
            trees_in_mem = first;
            continue;
        }
        if (xmul_multiply && !stop_pending()) {
            make_room(first, xmul_fuserounds + 1, s);
            s = multiply_by_fusing(run, first, s);
        }
        // Every hfuse hits all the trees in the buffer are hybridized, every gfuse hits fused.
        if (xmul_hfuse && ++hybrids_done == xmul_hfuse && !stop_pending()) {
            hybrids_done = 0;
            // Without room for them all and two hybrids the search stops, buffer full.
            if (trees_in_mem > 1) s = std::min(s, hybridize_hit_trees(run, 0, hyb_bound));
            // The trees were sorted from slot 0 on: all of them are the hit's now.
            hit_first = 0;
        }
        if (xmul_gfuse && ++gfusesdone == xmul_gfuse && !stop_pending()) {
            gfusesdone = 0;
            s = std::min(s, fuse_hit_trees(run, 0, bound));
        }
        if (s < bescore) {
            bescore = s;
            // A task's master hears of the better score with its next report, not a second on.
            update_best_score_in_run(s);
            slave_best_news();
            if (!consensing && xmul_hits > 1) current_replication = 0;
            if (xmul_update) {
                // Shared with sisters, the job's target may be below this task's own best
                // already: it is never raised.
                xmul_target = xmult_coord_sharing() ? std::min(xmul_target, s) : s;
                hitsdone = 0;
                gfusesdone = 0;
                startsaveas = 0;
                cs.reset();
                cs.indnodz.clear();
                // Trees of earlier hits are worse: the hit's trees go from slot 0 on.
            }
            xmult_coord_better_score(s);
        }
        if (xmult_coord_sharing()) {
            const double g = sync_target_with_sisters(s);
            if (xmult_coord_restart) {
                xmult_coord_restart = 0;
                gfusesdone = 0;
                cs.reset();
                cs.indnodz.clear();
            }
            // Another task did better: the pass starts again, no hit counted, no trees kept.
            // The score stays this task's own (of trees it holds); the target is the job's.
            if (g < std::min(s, bescore) - score_margin()) {
                trees_in_mem = first;
                startsaveas = 0;
                continue;
            }
        }
        if (!stop_pending()) ++hitsdone;
        if (!consensing) ++current_replication;
        if (xreports && xreport_status_reps > 0 && current_replication % xreport_status_reps == 0 &&
            !stop_pending())
            search_report(bescore, 1);
        const int kept_from = xmul_keepall ? first : std::min(startsaveas, first);
        if (!xmul_keepall || fuser)
            keep_hit_trees(hit_first, xmul_target);
        else if (xmul_hits > 1 && !xmul_update)
            // Hits that do not update the target each keep their own best trees.
            keep_hit_trees(hit_first, s + 1e-12);
        // The builders drop the trees the fuser has taken in.
        if (fuser) ack_builder_trees();
        if (consensing && xmult_coord_consensus()) {
            // The job's consensus: task 0 takes in the other tasks' hits, the others send theirs.
            int extra = 0;
            const int r = xmult_coordinated_consensus(run.hyb_size, kept_from, cs.unconshits + 1,
                                                      cs.nexcon, &extra);
            if (r > 0) break;
            if (r < 0) {
                bescore = std::min(bescore, xmul_target);
                hitsdone = gfusesdone = startsaveas = 0;
                cs.reset();
                cs.indnodz.clear();
                trees_in_mem = 0;
                continue;
            }
            if (myslavenum == 0) {
                hitsdone += extra;
                consensus_after_hit(cs, xmul_target + kept_suboptimal, 1 + extra, true);
            }
        } else if (consensing) {
            if (cs.prevcon > trees_in_mem) cs.prevcon = 0;
            consensus_after_hit(cs, xmul_target + kept_suboptimal);
        }
    }
    xmult_coord_after_loop();
    if (xmul_autoconst) {
        xmult_recover();
        search_recover_hook = nullptr;
    }
    search_report(bescore, 1);
    doing_a_search = 0;
    if (userstop) {
        print_newline();
        print_strings("Search was interrupted...");
        print_newline();
    } else {
        print_strings("Completed search.\n");
    }
    report_rearrangs();
    note_constraints_enforced();
    suboptimal = xmul_keepall ? 1e10 : kept_suboptimal;
    const double held_best = check_trees("resulting");
    // A search that could store no tree of its own (the buffer full from the start) reports
    // the best of the trees it holds.
    if (bescore >= 1e10 && trees_in_mem > 0) bescore = held_best;
    int consensus_slot = -1;
    // A check that found no tree within the limit leaves no consensus to show.
    if (consensing && cs.have_cons && !(cs.stabilized ? cs.glob : cs.prev).empty()) {
        const std::vector<int32_t>& shown = cs.stabilized ? cs.glob : cs.prev;
        consensus_slot = trees_in_mem < maxtrees ? trees_in_mem++ : trees_in_mem - 1;
        std::fill_n(mem_tree[consensus_slot], hinod, 0);
        std::copy(shown.begin(), shown.begin() + hinod, mem_tree[consensus_slot]);
        treechk[consensus_slot].score = 1e10;
    }
    auto_treegroup(0, trees_in_mem, "quorix_sch");
    suboptimal = kept_suboptimal;
    note_collapse_identical();
    macro_last_numhits = hitsdone;
    if (!target_given && xmul_update)
        print_formatted("No target score defined.  Best score hit %i times.\n", hitsdone);
    else
        print_formatted("Target score %s hit %i times.\n", bound_text(xmul_target), hitsdone);
    xmult_coord_note_hits();
    print_strings("Best score:");
    print_formatted(" %s.  %i trees retained.", score_text(bescore), trees_in_mem);
    if (consensus_slot >= 0) {
        const std::vector<int32_t>& shown = cs.stabilized ? cs.glob : cs.prev;
        print_formatted("\nConsensus (%i nodes, stabilized %i times) saved as tree %i",
                        consensus_nodes(shown), cs.stabilized, consensus_slot);
        if (cs.indnodz.size() > 1) {
            print_newline();
            print_strings("Number of nodes in each stabilization: ");
            for (size_t i = 0; i < cs.indnodz.size(); ++i)
                print_formatted("%s%i", i ? ", " : "", cs.indnodz[i]);
        }
    }
    print_newline();
    doing_a_search = 1;
}

}  // namespace zem
