// The SPR distance: both trees rooted on taxon 0 and completed alike, the target's groups
// that the source lacks as a binary matrix packed for the move engine, the strict consensus
// of both as the hard constraint, and replications whose moves are counted per consensus
// node, each node keeping its best; polytomies resolved at best or counted; the drawings of
// the moves. Everything changed for the computation is put back on every exit.
#include "consensus/spr_distance.h"
#include "consensus/consensus.h"
#include "consensus/group_matches.h"
#include "consensus/strict.h"
#include "data/data.h"
#include "display/display.h"
#include "display/text_tree.h"
#include "engine/binary_data_scope.h"
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "search/schsup/reroot_dichotomize.h"
#include "search/schsup/search_frame.h"
#include "search/spr_moves.h"
#include "trees/prune.h"
#include "trees/renumber.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zem {

int use_node_distances = 0;
int count_resolving_moves = 0;
int combined_est = 1;
int rawnumber = 0, shortest_collref = 0, srcispoly = 0, tgtispoly = 0;
static int spr_taxa = 0;

namespace {

using spr_clade = std::vector<uint64_t>;

// The working data of one computation (trees and per-node arrays in the arena's low end); the
// move engine's callbacks read it through spr_now.
struct spr_work {
    int32_t *src = nullptr, *tgt = nullptr;  // the completed copies, rooted on taxon 0
    int32_t* cons = nullptr;                 // their strict consensus: the hard constraint
    int32_t* mixsz = nullptr;                // per consensus node: its terminals
    int32_t* lastinmix = nullptr;            // and one of them
    int32_t* tttomix = nullptr;  // per working-tree node: the consensus node it stands for
    int32_t *work = nullptr, *resolved = nullptr, *sizes = nullptr;
    int* counts = nullptr;      // per consensus node, moves of this replication
    double* wcounts = nullptr;  // and their weights
    uint32_t* seeds = nullptr;
    int nchars = 0, target = 0, passes = 0;
    std::set<spr_clade> source_groups;  // the unresolved source's groups
};
spr_work* spr_now = nullptr;

// What the computation changes for its own time: the outgroup, the seed, the name arrays,
// the engine's hooks, the packed counts and the arena; put back on every exit.
struct spr_command_scope {
    int outgroup_was = outgroup, ranseed_was = ranseed, ntax_was = ntax, realntax_was = realntax,
        hinod_was = hinod, collapse_was = collapse_consensuses, nt_was = nt, nodz_was = nodz;
    char* low = nullptr;
    char* high = nullptr;
    bool constraint = false;
    ~spr_command_scope() {
        if (constraint) release_consensus_constraint();
        spr_map_groups_to_tree = nullptr;
        spr_show_moves = nullptr;
        spr_now = nullptr;
        engine_tree = nullptr;
        outgroup = outgroup_was;
        ranseed = ranseed_was;
        ntax = ntax_was;
        realntax = realntax_was;
        hinod = hinod_was;
        collapse_consensuses = collapse_was;
        nt = nt_was;
        nodz = nodz_was;
        restore_name_arrays();
        if (low) ram_release_low(low);
        if (high) ram_release_high(high);
    }
};

// Terminals below every node of tree (1 for a present terminal).
void spr_terminal_counts(const int32_t* tree, int32_t* sizes) {
    for (int v = 0; v < nodz; ++v) sizes[v] = v < nt && tree[v] != 0 ? 1 : 0;
    for (int t = 0; t < nt; ++t) {
        if (tree[t] == 0) continue;
        for (int a = tree[t];; a = tree[a]) {
            ++sizes[a];
            if (a == nt) break;
        }
    }
}

// The terminals of every node of tree as bit sets.
std::vector<spr_clade> spr_clades(const int32_t* tree) {
    const size_t words = static_cast<size_t>(nt + 63) / 64;
    std::vector<spr_clade> out(static_cast<size_t>(nodz), spr_clade(words, 0));
    for (int t = 0; t < nt; ++t) {
        if (tree[t] == 0) continue;
        for (int a = t;; a = tree[a]) {
            out[static_cast<size_t>(a)][static_cast<size_t>(t) / 64] |= uint64_t{1} << (t % 64);
            if (a == nt) break;
        }
    }
    return out;
}

// Children of each node; whether some internal node has other than two.
bool spr_has_polytomy(const int32_t* tree) {
    std::vector<int> kids(static_cast<size_t>(nodz) + 1, 0);
    for (int v = 0; v < tree[nt]; ++v)
        if (v != nt && (v >= nt || tree[v] != 0)) ++kids[static_cast<size_t>(tree[v])];
    for (int v = nt; v < tree[nt]; ++v)
        if (kids[static_cast<size_t>(v)] != 2) return true;
    return false;
}

// tttomix for tree (its terminal counts given): for each internal consensus node, the lowest
// node holding its representative terminal and at least its terminals; the rest to the root.
void spr_map_groups(int32_t* tree, const int32_t* sizes) {
    const spr_work& w = *spr_now;
    for (int v = 0; v < nodz; ++v) w.tttomix[v] = nt;
    for (int x = nt + 1; x < w.cons[nt]; ++x) {
        int v = w.lastinmix[x];
        while (v != nt && sizes[v] < w.mixsz[x]) v = tree[v];
        w.tttomix[v] = x;
    }
}

// The node of tree standing for consensus node x.
int spr_node_of_group(int x) {
    if (x == nt) return nt;
    for (int v = nt + 1; v < nodz; ++v)
        if (spr_now->tttomix[v] == x) return v;
    return nt;
}

// Draws one move of the shown consensus node: the part of the tree below that node, each of
// its child consensus nodes as one terminal "Node N", the moved node "*SRC*" and its
// destination "*TGT*".
void spr_draw_move(int move, int x, int d, int group, int32_t* tree, const int32_t*, int length) {
    const spr_work& w = *spr_now;
    const int top = spr_node_of_group(group);
    std::vector<int8_t> remove(static_cast<size_t>(nt), 1);
    std::vector<int> stands_for(static_cast<size_t>(nodz), -1);  // kept terminal per node
    std::vector<std::string> labels(static_cast<size_t>(nt));
    std::vector<char*> names(taxname, taxname + nt);
    for (int t = 0; t < nt; ++t) {
        int child = -1, a = t;
        bool inside = t == top;
        while (a != nt && !inside) {
            a = tree[a];
            if (a == top)
                inside = true;
            else if (w.tttomix[a] != nt)
                child = a;
        }
        if (!inside) continue;
        if (child >= 0) {
            const int c = w.tttomix[child];
            if (w.lastinmix[c] != t) continue;
            labels[static_cast<size_t>(t)] = "Node " + std::to_string(c);
            names[static_cast<size_t>(t)] = labels[static_cast<size_t>(t)].data();
            stands_for[static_cast<size_t>(child)] = t;
        }
        remove[static_cast<size_t>(t)] = 0;
    }
    int32_t* const lists[4] = {lef, rig, sis, nodlist};
    std::vector<int32_t> kept[4];
    for (int i = 0; i < 4; ++i) kept[i].assign(lists[i], lists[i] + nodz);
    char* mark = ram_low_mark();
    int32_t* q = ram_low_array<int32_t>(static_cast<uint64_t>(nodz) + 1);
    std::memcpy(q, tree, sizeof(int32_t) * static_cast<size_t>(nodz));
    q[nt] = nodz;
    // Kept terminals below x and d before the pruning renumbers the internal nodes.
    auto kept_below = [&](int v, int& one) {
        int n = 0;
        for (int t = 0; t < nt; ++t) {
            if (remove[static_cast<size_t>(t)]) continue;
            for (int a = t;; a = tree[a]) {
                if (a == v) {
                    ++n;
                    one = t;
                    break;
                }
                if (a == nt) break;
            }
        }
        return n;
    };
    int x_one = x, d_one = d;
    const int nx = x < nt || stands_for[static_cast<size_t>(x)] >= 0 ? 1 : kept_below(x, x_one);
    const int nd = d < nt || stands_for[static_cast<size_t>(d)] >= 0 ? 1 : kept_below(d, d_one);
    if (x >= nt && stands_for[static_cast<size_t>(x)] >= 0)
        x_one = stands_for[static_cast<size_t>(x)];
    if (d >= nt && stands_for[static_cast<size_t>(d)] >= 0)
        d_one = stands_for[static_cast<size_t>(d)];
    prune_tree_to_taxa(q, remove.data());
    int32_t* qsizes = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    spr_terminal_counts(q, qsizes);
    auto climb = [&](int one, int n) {
        int v = one;
        while (v != nt && qsizes[v] < n) v = q[v];
        return v;
    };
    clear_node_labels();
    const size_t room = static_cast<size_t>(2 * Namesize);
    std::snprintf(nodmsg[climb(x_one, nx)], room, "*SRC*");
    std::snprintf(nodmsg[climb(d_one, nd)], room, "*TGT*");
    if (length > 0)
        std::snprintf(treetitle, sizeof treetitle, "Move nr. %i (%i nodes away, cost %.4f)", move,
                      length, spr_move_weight(length));
    else
        std::snprintf(treetitle, sizeof treetitle, "Move nr. %i", move);
    char** names_were = taxname;
    const int breakable_was = breakable;
    taxname = names.data();
    breakable = 0;
    draw_tree(q, nt);
    print_newline();
    taxname = names_were;
    breakable = breakable_was;
    // The engine goes on with the working tree's lists, which the pruning and the drawing use.
    for (int i = 0; i < 4; ++i) std::memcpy(lists[i], kept[i].data(), kept[i].size() * 4);
    ram_release_low(mark);
    if (breakable) check_user_interrupt(1);
}

// One replication: the working tree from the source (a polytomous source resolved with the
// replication's seed and moved, uncounted, inside its own groups towards the target), then
// the counted moves, plain or stratified by clip cost: from the passes asked for down, or,
// with none asked for, from the most a clip can cost (one step per group character), so
// that the moves that save most come first. Returns the moves (their weight).
double spr_replicate(spr_work& w, int run_seed, bool stratified, int show) {
    const int seed = static_cast<int>(w.seeds[run_seed]);
    const size_t bytes = sizeof(int32_t) * static_cast<size_t>(nodz);
    std::memcpy(w.work, w.src, bytes);
    if (srcispoly) {
        reroot_dichotomize_trees(w.work, static_cast<unsigned>(seed), 0, 1);
        if (w.nchars) {
            impose_tree_constraint(w.src);
            spr_map_groups_to_tree = nullptr;
            for (int v = 0; v < nodz; ++v) w.tttomix[v] = nt;
            spr_moves_between(0, w.work, seed, w.target, w.counts, nullptr, w.tttomix, 0, nullptr);
            impose_tree_constraint(w.cons);
        }
    }
    std::memcpy(w.resolved, w.work, bytes);
    for (int v = 0; v < nodz; ++v) {
        w.counts[v] = 0;
        w.wcounts[v] = 0;
    }
    if (!w.nchars) return 0;
    spr_terminal_counts(w.work, w.sizes);
    spr_map_groups(w.work, w.sizes);
    spr_map_groups_to_tree = spr_map_groups;
    double* weights = use_node_distances ? w.wcounts : nullptr;
    double moves = 0;
    if (stratified) {
        int reported = INT_MAX - 1;
        for (int level = w.passes > 0 ? w.passes : w.nchars; level >= 0; --level) {
            if (level > reported + 1) continue;
            int status = 0;
            moves += spr_moves_between(show, w.work, seed, w.target, w.counts, weights, w.tttomix,
                                       level, &status);
            reported = status;
            if (status == -1) break;
        }
    } else {
        moves = spr_moves_between(show, w.work, seed, w.target, w.counts, weights, w.tttomix, 0,
                                  nullptr);
    }
    return moves;
}

// Run number run of a computation of so many replications: the seed it takes and whether it
// is stratified. With passes, the replications are stratified (all, or every second one);
// without, each replication's plain moves are followed by a stratified run with a seed of its
// own (drawn after those of the plain runs): a plain run that meets first some subtree whose
// move restores one group never takes the single move of a terminal that restores them all.
struct spr_run {
    int seed;
    bool stratified;
};
spr_run spr_run_of(int run, int replications, int passes) {
    if (passes > 0) return {run, !combined_est || run % 2 == 1};
    return {run % 2 ? replications + run / 2 : run / 2, run % 2 == 1};
}

// The moves to resolve or collapse polytomy nodes: each internal node of the resolved source
// (not a child of the root) whose group the moved tree still has counts when it is a group of
// the unresolved source that no character changes on, or a new group that some does.
int spr_polytomy_moves(const spr_work& w) {
    std::vector<char> supported(static_cast<size_t>(nodz), 0);
    if (w.nchars) tree_score(w.resolved, 2);
    for (int v = nt + 1; v < nodz; ++v) {
        const int p = w.resolved[v];
        bool s = p == nt;
        if (!s && w.nchars) {
            const uint32_t* a = pem[v].set[1];
            const uint32_t* b = pem[p].set[1];
            for (int i = 0; i < char_cells && !s; ++i) s = a[i] != b[i];
        }
        supported[static_cast<size_t>(v)] = s;
    }
    const std::vector<spr_clade> mine = spr_clades(w.resolved);
    const std::vector<spr_clade> moved = spr_clades(w.work);
    std::set<spr_clade> now;
    for (int v = nt + 1; v < nodz; ++v) now.insert(moved[static_cast<size_t>(v)]);
    int count = 0;
    for (int v = nt + 1; v < nodz; ++v) {
        if (w.resolved[v] == nt || !now.count(mine[static_cast<size_t>(v)])) continue;
        const bool old = w.source_groups.count(mine[static_cast<size_t>(v)]) > 0;
        if (old != static_cast<bool>(supported[static_cast<size_t>(v)])) ++count;
    }
    return count;
}

// Both copies rooted on taxon 0; taxa missing from either are left out of both and hung,
// identically, as a pectinate chain beside the rest of the ingroup.
void spr_complete_copies(int32_t* a, int32_t* b) {
    int first = -1;
    for (int t = 1; t < nt && first < 0; ++t)
        if (a[t] && b[t]) first = t;
    for (int32_t* t : {a, b}) {
        if (first >= 0) reroot_anc(t, first, nt);
        reroot_anc(t, 0, nt);
    }
    std::vector<int8_t> noted(static_cast<size_t>(nt) + 1, 0);
    std::vector<int> chain;
    for (int t = 0; t < nt; ++t)
        if (!a[t] || !b[t]) {
            noted[static_cast<size_t>(t)] = 1;
            chain.push_back(t);
        }
    if (chain.empty()) return;
    for (int32_t* t : {a, b}) {
        prune_tree_to_taxa(t, noted.data());
        int next = t[nt];
        const int hub = next++;
        for (int v = 0; v < hub; ++v)
            if (v != nt && v != 0 && t[v] == nt && (v > nt || t[v] != 0)) t[v] = hub;
        t[hub] = nt;
        int last = hub;
        t[chain[0]] = hub;
        for (size_t i = 1; i < chain.size(); ++i) {
            const int fresh = next++;
            t[fresh] = last;
            t[chain[0]] = fresh;
            t[chain[i]] = fresh;
            last = fresh;
        }
        t[nt] = next;
        canonical_renumber(t);
    }
}

// Taxa absent from both trees take no part: both copies are renumbered over the taxa either
// holds, in order (taxon 0 first), with nt, nodz and the names following for the time of the
// computation (the command's scope puts them back). Without taxon 0 nothing is renumbered:
// the trees cannot be rooted on it.
void spr_leave_out_absent_taxa(int32_t* a, int32_t* b, std::vector<char*>& names) {
    if (spr_taxa == nt || (!a[0] && !b[0])) return;
    std::vector<int32_t> to(static_cast<size_t>(nodz), 0);
    int k = 0;
    for (int t = 0; t < nt; ++t)
        if (a[t] || b[t]) {
            to[static_cast<size_t>(t)] = k++;
            names.push_back(taxname[t]);
        }
    for (int v = nt; v < nodz; ++v) to[static_cast<size_t>(v)] = k + (v - nt);
    std::vector<int32_t> full(static_cast<size_t>(nodz));
    for (int32_t* tree : {a, b}) {
        std::memcpy(full.data(), tree, sizeof(int32_t) * static_cast<size_t>(nodz));
        std::memset(tree, 0, sizeof(int32_t) * static_cast<size_t>(nodz));
        const int count = full[static_cast<size_t>(nt)];
        for (int v = 0; v < count; ++v) {
            if (v == nt || (v < nt && full[static_cast<size_t>(v)] == 0)) continue;
            tree[to[static_cast<size_t>(v)]] = to[static_cast<size_t>(full[static_cast<size_t>(v)])];
        }
        tree[k] = count - (nt - k);
    }
    nt = k;
    nodz = 2 * k - 1;
    taxname = names.data();
}

}  // namespace

int spr_most_moves() { return spr_taxa - 3; }

double spr_distance(int show, int j, int k, int replications, int passes) {
    if (use_node_distances && count_resolving_moves == 2)
        error_exit("Cannot use both weighted moves and halve resolutions!");
    rawnumber = shortest_collref = 0;
    srcispoly = tgtispoly = 0;
    spr_taxa = 0;
    for (int t = 0; t < nt; ++t) spr_taxa += get_tree(j)[t] != 0 || get_tree(k)[t] != 0;
    if (j == k) return 0;
    spr_command_scope scope;
    if (outgroup != 0) {
        char text[512];
        std::snprintf(
            text, sizeof text,
            "To calculate SPR distances, taxon 0 (=%s)\nwill be made outgroup temporarily",
            taxname[0]);
        warn_user(text);
        outgroup = 0;
    }
    ram_unlock_search();
    scope.low = ram_low_mark();
    scope.high = ram_high_mark();

    spr_work w;
    const uint64_t n = static_cast<uint64_t>(nodz) + 1;
    w.src = ram_low_array_zero<int32_t>(n);
    w.tgt = ram_low_array_zero<int32_t>(n);
    std::memcpy(w.src, get_tree(j), sizeof(int32_t) * static_cast<size_t>(nodz));
    std::memcpy(w.tgt, get_tree(k), sizeof(int32_t) * static_cast<size_t>(nodz));
    std::vector<char*> names;
    spr_leave_out_absent_taxa(w.src, w.tgt, names);
    spr_complete_copies(w.src, w.tgt);
    if (w.src[0] != nt || w.tgt[0] != nt)
        error_printf("Trees to compare (%i and %i) must be rooted on current outgroup", j, k);

    // The target's groups (the source's too when polytomy moves count) as characters.
    int8_t* excl = ram_low_array_zero<int8_t>(n);
    int32_t* corr = ram_low_array<int32_t>(n);
    int32_t* tsize = ram_low_array<int32_t>(n);
    int32_t* treps = ram_low_array<int32_t>(n);
    show_group_matches(w.src, w.tgt, corr, excl, 0);
    for (int t = 0; t < nt; ++t) excl[t] = 0;
    count_included_terminals(w.tgt, tsize, treps, excl);
    std::vector<int> char_of(static_cast<size_t>(nodz), -1);
    for (int v = nt + 1; v < w.tgt[nt]; ++v)
        if (tsize[v] >= 2 && tsize[v] < nt - 1 && (corr[v] < 0 || count_resolving_moves))
            char_of[static_cast<size_t>(v)] = w.nchars++;
    srcispoly = spr_has_polytomy(w.src) ? 1 : 0;
    if (count_resolving_moves && spr_has_polytomy(w.tgt)) tgtispoly = 1;

    // The consensus, its group sizes and representatives.
    w.cons = ram_low_array_zero<int32_t>(n);
    w.mixsz = ram_low_array<int32_t>(n);
    w.lastinmix = ram_low_array<int32_t>(n);
    if (!enough_ram_for_consensus()) error_exit("Not enough memory to compare trees");
    {
        collapse_consensuses = 0;
        int32_t* pair[2] = {w.src, w.tgt};
        strict_consensus(pair, w.cons, 2, nullptr, excl, 0);
        for (int t = 0; t < nt; ++t) excl[t] = 0;
        count_included_terminals(w.cons, w.mixsz, w.lastinmix, excl);
    }
    {
        const std::vector<spr_clade> clades = spr_clades(w.src);
        for (int v = nt + 1; v < w.src[nt]; ++v)
            w.source_groups.insert(clades[static_cast<size_t>(v)]);
    }

    w.tttomix = ram_low_array<int32_t>(n);
    w.work = ram_low_array_zero<int32_t>(n);
    w.resolved = ram_low_array_zero<int32_t>(n);
    w.sizes = ram_low_array<int32_t>(n);
    w.counts = ram_low_array_zero<int>(n);
    w.wcounts = ram_low_array_zero<double>(n);
    const int runs = passes > 0 ? replications : 2 * replications;
    w.seeds = ram_low_array<uint32_t>(static_cast<uint64_t>(runs) + 1);
    w.passes = passes;
    w.target = w.nchars;
    spr_now = &w;

    // The group matrix as the engine's data, the consensus as the hard constraint.
    std::optional<binary_data_scope> data;
    if (w.nchars) {
        data.emplace(w.nchars);
        for (int t = 0; t < nt; ++t)
            for (int a = w.tgt[t]; a != nt; a = w.tgt[a])
                if (char_of[static_cast<size_t>(a)] >= 0)
                    data->set(t, char_of[static_cast<size_t>(a)], true);
        data->pack();
        alloc_consensus_constraint();
        scope.constraint = true;
        impose_tree_constraint(w.cons);
    }

    // The lower bound: the steps of the worst character, less one (char_steps_all counts
    // the steps beyond each character's minimum, which is one).
    int bound = 999999999;
    if (!srcispoly) {
        double extra = 0;
        if (w.nchars) {
            double* steps = ram_low_array_zero<double>(static_cast<uint64_t>(totnc) + 1);
            double none[1] = {0};
            std::memcpy(w.work, w.src, sizeof(int32_t) * static_cast<size_t>(nodz));
            char_steps_all(w.work, steps, none);
            for (int s = 0; s < totnc; ++s) extra = std::max(extra, steps[s]);
        }
        bound = static_cast<int>(extra);
        if (extra <= 0 && !show && !(count_resolving_moves && tgtispoly)) return 0;
    }

    const bool weighted = use_node_distances != 0;
    const double c1 = spr_move_weight(1);
    if (show) {
        std::snprintf(treetitle, sizeof treetitle, "Consensus of trees %i-%i", j, k);
        clear_node_labels();
        for (int x = nt + 1; x < w.cons[nt]; ++x)
            std::snprintf(nodmsg[x], static_cast<size_t>(2 * Namesize), "%i", x);
        draw_tree(w.cons, nt);
    }

    // Per consensus node its best count (weight), the moves behind it and its replication.
    std::vector<double> best_of(static_cast<size_t>(nodz), static_cast<double>(nodz));
    std::vector<int> raw_of(static_cast<size_t>(nodz), nodz),
        beseedfor(static_cast<size_t>(nodz), 0);
    seed_random();
    for (int r = 0; r < runs; ++r) w.seeds[r] = static_cast<uint32_t>(std::rand());
    const bool count_polytomies = count_resolving_moves && (srcispoly || tgtispoly);
    double best = 1e300;
    for (int run = 0; run < runs && !userstop; ++run) {
        const spr_run plan = spr_run_of(run, replications, passes);
        const double moves = spr_replicate(w, plan.seed, plan.stratified, 0);
        double sum = 0;
        int raw = 0;
        for (int x = nt; x < w.cons[nt]; ++x) {
            const size_t i = static_cast<size_t>(x);
            const double v = weighted ? w.wcounts[x] : w.counts[x];
            if (v < best_of[i]) {
                best_of[i] = v;
                raw_of[i] = w.counts[x];
                beseedfor[i] = run;
            }
            sum += best_of[i];
            raw += raw_of[i];
        }
        if (sum > moves + 1e-6) error_exit("Sorry, internal error calculating SPR distance!");
        int collapsed = 0;
        if (count_polytomies) {
            collapsed = spr_polytomy_moves(w);
            sum += count_resolving_moves == 2 ? collapsed / 2.0
                   : weighted                 ? collapsed * c1
                                              : collapsed;
            raw += collapsed;
        }
        if (sum < best) {
            best = sum;
            rawnumber = raw;
            shortest_collref = collapsed;
        }
        report_progress(run + 1, runs, "Checking");
        if (!weighted && best <= bound) break;
    }
    clear_progress_line();

    if (show && !userstop) {
        print_newline();
        if (weighted)
            print_formatted("From tree %i to %i: a total of %.4f weighted moves required", j, k,
                            best);
        else
            print_formatted("From tree %i to %i: a total of %.0f moves required", j, k, best);
        print_newline();
        if (count_polytomies) {
            print_formatted("(%i moves", shortest_collref);
            if (weighted) print_formatted(", each of cost %.4f", c1);
            print_strings(", to resolve/collapse nodes");
            if (rawnumber > shortest_collref) print_strings(",\n plus the moves shown below");
            print_strings(")");
            print_newline();
        }
        spr_show_moves = spr_draw_move;
        for (int x = w.cons[nt] - 1; x >= nt && !userstop; --x) {
            const size_t i = static_cast<size_t>(x);
            if (raw_of[i] <= 0) continue;
            print_newline();
            if (weighted)
                print_formatted("Node %i of strict consensus (%.4f weighted moves, %i total):", x,
                                best_of[i], raw_of[i]);
            else
                print_formatted("Node %i of strict consensus (%i moves):", x, raw_of[i]);
            print_newline();
            const spr_run plan = spr_run_of(beseedfor[i], replications, passes);
            spr_replicate(w, plan.seed, plan.stratified, x);
        }
        spr_show_moves = nullptr;
    }
    if (userstop) error_exit("SPR-diff was interrupted");
    return best;
}

void cmd_sprdiff() {
    const int c = peek_nonblank();
    if (c == '[') {
        read_nonblank();
        use_node_distances = 1;
        if (peek_nonblank() == ';') return;
        const double k = read_float_arg();
        if (k < 0) error_exit("Value expected");
        sprdiff_kkk = k;
        print_formatted("Constant for tree-comparisons is %.5f", sprdiff_kkk);
        print_newline();
        return;
    }
    if (c == ']') {
        read_nonblank();
        use_node_distances = 0;
        return;
    }
    if (c == ':') {
        read_nonblank();
        while (peek_nonblank() != ';') {
            read_word();
            for (char* p = cmdname; *p; ++p) *p = static_cast<char>(std::tolower(*p));
            const size_t len = std::strlen(cmdname);
            auto is = [&](const char* word) { return std::strncmp(word, cmdname, len) == 0; };
            if (is("violations"))
                forbid_time_viols = 0;
            else if (is("noviolations"))
                forbid_time_viols = 1;
            else if (is("polycount"))
                count_resolving_moves = 1;
            else if (is("nopolycount"))
                count_resolving_moves = 0;
            else if (is("halvepoly"))
                count_resolving_moves = 2;
            else {
                char text[CMDNAME_SIZE + 32];
                std::snprintf(text, sizeof text, "Unexpected \"%s\"...", cmdname);
                error_exit(text);
            }
        }
        print_strings(forbid_time_viols ? "Not a" : "A",
                      "llowing moves from one node to its ancestor,\n");
        if (!count_resolving_moves) print_strings("not ");
        print_strings(count_resolving_moves == 2
                          ? "counting every move to resolve/collapse nodes as half"
                          : "counting moves to resolve/collapse nodes in polytomies");
        print_newline();
        return;
    }
    const int show = next_is_char('*');
    const int j = read_int_arg();
    check_tree_number(j);
    const int k = read_int_arg();
    check_tree_number(k);
    int replications = 10, passes = 0;
    if (peek_nonblank() != ';') {
        replications = read_int_arg();
        if (replications < 1 || replications > 1000000)
            error_exit("Number of replications must be 1-1000000");
        const int mode = peek_nonblank();
        if (mode == 'x' || mode == '+') {
            read_nonblank();
            passes = read_int_arg();
            if (passes < 1 || passes > 1000) error_exit("Passes must be 1-1000");
            combined_est = mode == '+';
        }
    }
    double d = spr_distance(show, j, k, replications, passes);
    const int far = spr_most_moves();
    if (far <= 0) d = 0;
    if (d > far) d = far;
    if (show) return;
    print_formatted("From tree %i", j);
    if (srcispoly && !count_resolving_moves) print_strings(" (best resolution)");
    print_formatted(" to tree %i: ", k);
    if (use_node_distances)
        print_formatted("%.4f weighted (%i unwt)", d, rawnumber);
    else if (count_resolving_moves == 2)
        print_formatted("%.1f", d);
    else
        print_formatted("%.0f", d);
    print_strings(" SPR moves");
    print_formatted(" (similarity: %.4f)", far > 0 ? 1 - d / far : 1.0);
    print_newline();
}

}  // namespace zem
