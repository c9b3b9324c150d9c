// The combined search "xmult": hits of replications (Wagner tree, SPR, TBR, sectorial
// searches, rebuilding, ratchet and drift) whose trees are improved jointly by hybridization
// and/or fusing until the target score is reached, repeated until the best score has been hit
// often enough. Trees enter the buffer only through the slot routines of the search drivers.
#include "consensus/consensus.h"
#include "data/data.h"
#include "engine/collapse.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "landmarks/landmarks.h"
#include "links/links.h"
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
#include "search/xmult_settings.h"
#include "trees/renumber.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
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
};

bool stop_pending() { return userstop != 0; }

// Stores the working tree at the next slot; false when the buffer is full (the search stops).
bool store_working_tree(int32_t* tree) {
    if (trees_in_mem >= maxtrees) {
        report_tree_buffer_full();
        return false;
    }
    store_tree_in_slot(tree, trees_in_mem);
    ++trees_in_mem;
    return true;
}

// n replications from seed; their trees are stored from trees_in_mem on. The best score among
// them (1e10 when none).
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
    std::srand(seed);
    uint32_t rep_seed = static_cast<uint32_t>(std::rand());
    double best = 1e10;
    int32_t* tree = run.work;
    const int kept_max = maxtrees;
    for (int k = 1; k <= n && !stop_pending(); ++k) {
        sub_replication = k;
        ++current_treenum;
        std::srand(rep_seed);
        const uint32_t wag_seed = static_cast<uint32_t>(std::rand());
        curalg = ALG_WAG;
        wagner_tree(tree, wag_seed);
        if (stop_pending()) break;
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
        const bool spr = !skip_spr_phase;
        if (spr) {
            curalg = ALG_SPR;
            score = spr_swap(tree, 0, 0);
        }
        curalg = ALG_TBR;
        score = tbr_swap(tree, 0, spr ? -1 : 0);
        maxtrees = kept_max;
        auto reached_giveup = [&] { return xmul_giveup >= 0 && score <= xmul_giveup; };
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
        if (!stop_pending() && xmul_ratchet && !reached_giveup()) {
            const int kept_iters = ratiters;
            ratiters = xmul_ratchet;
            score = ratchet_core(tree, 0, -1, nullptr, 0);
            ratiters = kept_iters;
        }
        if (!stop_pending() && xmul_drift && !reached_giveup()) {
            const int kept_iters = dftiters;
            dftiters = xmul_drift;
            score = drift_core(tree, 0, -1, nullptr, 0);
            dftiters = kept_iters;
        }
        if (!stop_pending() || userstop == 5) {
            if (!store_working_tree(tree)) break;
        }
        if (reached_giveup()) userstop = 5;
        best = std::min(best, score);
        if (overall_bestscore < 0 || overall_bestscore > score) overall_bestscore = score;
        if (xreports && xreport_status_trees > 0 && current_treenum % xreport_status_trees == 0)
            search_report(best, 1);
        else
            search_report(best, 0);
    }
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
    return score > xmul_target + (dovodu ? 1e-9 : 0);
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
        if (!end && xmul_ratchet) {
            const int kept_iters = ratiters;
            ratiters = xmul_ratchet;
            std::srand(seed);
            sc = ratchet_core(tree, 0, -1, nullptr, 0);
            ratiters = kept_iters;
            end = stop_pending() || reached_giveup(sc);
        }
        if (!end && xmul_drift) {
            const int kept_iters = dftiters;
            dftiters = xmul_drift;
            std::srand(seed);
            sc = drift_core(tree, 0, -1, nullptr, 0);
            dftiters = kept_iters;
            end = stop_pending() || reached_giveup(sc);
        }
        // The tree kept is the one reached, also when a stop or the give-up score ended the
        // loop.
        sc = tree_score(tree, 1);
        store_tree_in_slot(tree, k);
        best = std::min(best, sc);
        if (overall_bestscore < 0 || overall_bestscore > sc) overall_bestscore = sc;
        if (end) break;
    }
    if (userstop == 5) userstop = 0;
    trees_in_mem = kept_count;
    return best;
}

// Drops the hit's trees that score worse than score; the others go down from startsaveas on.
void filter_hit_trees(int first, double score) {
    const double margin = dovodu ? 1e-9 : 0;
    int next = startsaveas;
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

// Keeps, from slot first on, the trees that do not score above limit and equal no tree kept
// before them (from slot 0); returns the new count of trees in the buffer.
int compact_trees(int first, double limit) {
    int next = first;
    const double margin = dovodu ? 1e-9 : 0;
    for (int s = first; s < trees_in_mem; ++s) {
        const double sc = slot_score(s) - margin;
        if (sc > limit) continue;
        bool dup = false;
        for (int k = 0; k < next && !dup; ++k)
            dup = same_collapsed_trees(mem_tree[s], mem_tree[k]) != 0;
        if (dup) continue;
        if (s != next) copy_tree_to_slot(mem_tree[s], next);
        treechk[next].score = sc + margin;
        ++next;
    }
    return next;
}

// Keeps the trees of the hit that do not score above the target, without duplicates, from
// startsaveas on.
void keep_hit_trees(int first, double target) {
    clear_check_buckets();
    if (startsaveas < first) {
        // The hit's trees go down to startsaveas: those in between are dropped first.
        int next = startsaveas;
        for (int s = first; s < trees_in_mem; ++s) copy_tree_to_slot(mem_tree[s], next++);
        trees_in_mem = next;
        first = startsaveas;
    }
    trees_in_mem = compact_trees(first, target);
    startsaveas = trees_in_mem;
}

// Room for more replications and a recombination of the hit: when the buffer runs short, the
// hit keeps only its trees of the best score.
void make_room(int first, int needed, double best) {
    if (trees_in_mem + needed <= maxtrees) return;
    trees_in_mem = compact_trees(first, best);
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

int consensus_nodes(const std::vector<int32_t>& t) { return t[static_cast<size_t>(ntax)] - ntax - 1; }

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

// The trees from slot from on within limit merged into the consensus of the last check; true
// when the running consensus lost no group.
bool check_consensus_stability(consensus_state& cs, double limit) {
    bool any = false;
    std::vector<int32_t> tree(static_cast<size_t>(hinod));
    for (int i = cs.prevcon; i < trees_in_mem; ++i) {
        const int32_t* t = schgettree(mem_tree[i]);
        if (tree_score(const_cast<int32_t*>(t), 1) > limit) continue;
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

void consensus_after_hit(consensus_state& cs, double limit) {
    ++cs.conhitsdone;
    if (++cs.unconshits != cs.nexcon) return;
    cs.have_cons = true;
    const bool stable = check_consensus_stability(cs, limit);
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
        print_formatted("\n\n   Calculated consensus (%i nodes)\n", consensus_nodes(cs.prev));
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
    const double kept_suboptimal = suboptimal;
    const double kept_target = xmul_target;
    bescore = 1e10;
    xmult_run run;
    int R = std::max(1, xmul_replications);
    if (dotreehyb || driver_autoselect_ga || xmul_hfuse) {
        run.hyb_size = 20 * R + 2 * hyb_numinrounds + 1;
        if (hyb_samplesize > 20 * R) run.hyb_size += (hyb_samplesize - 20 * R) * hyb_outrounds;
        alloc_hybrid_buffers(run.hyb_size);
    }
    // Heap memory: the ratchet gives the arena's search memory back while it runs.
    std::vector<int32_t> work(static_cast<size_t>(hinod) + 1);
    std::vector<int32_t*> list(static_cast<size_t>(std::max(maxtrees, run.hyb_size)) + 1);
    run.work = work.data();
    run.list = list.data();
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
    while (!stop_pending() && (hitsdone < xmul_hits || (consensing && cs.stabilized < xmul_consense))) {
        const int first = trees_in_mem;
        startsaveas = first;
        current_treenum = 0;
        overall_bestscore = -1.0;
        R = std::max(1, xmul_replications);  // level checks may change it
        double s = xmult_replications(run, R, seed);
        uint32_t next = static_cast<uint32_t>(std::rand());
        if (run.seedlist.size() < MAX_SEEDS) {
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
        const bool above_giveup = xmul_giveup < 0 || s > xmul_giveup;
        const bool hybrid = trees_in_mem - first > 1 && use_hybridization(run, first);
        const bool fusing = xmul_fuserounds && !(driver_autoselect_ga && hybrid);
        const double bound = xmul_target < 1e10 ? xmul_target : 0.0;
        if (hybrid && above_giveup && !stop_pending()) {
            s = std::min(s, hybridize_hit_trees(run, first, xmul_target < 1e10 ? xmul_target : -1.0));
            for (int round = 0; s > xmul_target && !stop_pending() && round < 50; ++round) {
                count_level_round();
                ranseed = static_cast<int>(static_cast<uint32_t>(seed) * 100u / 7u);
                seed = static_cast<uint32_t>(std::rand());
                trees_in_mem = std::min(trees_in_mem, first + R);
                const double t = round < xmul_retouch ? retouch_hit_trees(run, first, s)
                                                      : xmult_replications(run, R, seed);
                if (t <= s || !stop_pending()) s = std::min(s, t);
                if (stop_pending()) break;
                s = std::min(s, hybridize_hit_trees(run, first, xmul_target < 1e10 ? xmul_target : -1.0));
            }
        }
        if (fusing && above_giveup && !stop_pending() && trees_in_mem - first > 1) {
            s = std::min(s, fuse_hit_trees(run, first, bound));
            int unfiltered = 0;
            for (int round = 0; s > xmul_target && !stop_pending() && round < 50; ++round) {
                count_level_round();
                seed = static_cast<uint32_t>(std::rand());
                make_room(first, std::max(1, R / 2) + xmul_fuserounds + 2, s);
                const double t = round < xmul_retouch
                                     ? retouch_hit_trees(run, first, s)
                                     : xmult_replications(run, std::max(1, R / 2), seed);
                if (t <= s || !stop_pending()) s = std::min(s, t);
                if (stop_pending()) break;
                s = std::min(s, fuse_hit_trees(run, first, bound));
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
            // The hybridization buffer must hold them all and two hybrids.
            if (trees_in_mem > 1 && trees_in_mem + 2 <= run.hyb_size)
                s = std::min(s, hybridize_hit_trees(run, 0, bound > 0 ? bound : -1.0));
        }
        if (xmul_gfuse && ++gfusesdone == xmul_gfuse && !stop_pending()) {
            gfusesdone = 0;
            s = std::min(s, fuse_hit_trees(run, 0, bound));
        }
        if (s < bescore) {
            bescore = s;
            if (!consensing && xmul_hits > 1) current_replication = 0;
            if (xmul_update) {
                xmul_target = s;
                hitsdone = 0;
                gfusesdone = 0;
                startsaveas = 0;
                cs.reset();
                cs.indnodz.clear();
                // Trees of earlier hits are worse: the hit's trees go from slot 0 on.
            }
        }
        if (!stop_pending()) ++hitsdone;
        if (!consensing) ++current_replication;
        if (xreports && xreport_status_reps > 0 && current_replication % xreport_status_reps == 0 &&
            !stop_pending())
            search_report(bescore, 1);
        if (!xmul_keepall) keep_hit_trees(first, xmul_target);
        if (consensing) {
            if (cs.prevcon > trees_in_mem) cs.prevcon = 0;
            consensus_after_hit(cs, xmul_target + kept_suboptimal);
        }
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
    check_trees("resulting");
    int consensus_slot = -1;
    if (consensing && cs.have_cons) {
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
        print_formatted("Target score %s hit %i times.\n", score_text(xmul_target), hitsdone);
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
    xmul_target = kept_target;
}

}  // namespace zem
