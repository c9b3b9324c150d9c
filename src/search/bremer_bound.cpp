// The bound of the moves of a Bremer swap (see bremer_bound.h). A move of the clip of x,
// attached at q onto the branch above t, destroys (record_bremer_moves, on the tree with x
// back in place): the nodes from q's parent up to x (not x) when q reroots the clip; the nodes
// from x's parent p up to the common ancestor of x and t (not it); the nodes from t's parent up
// to that ancestor (not it). With excluded taxa it destroys a part of these. The largest values
// here are taken over the whole paths, so they never fall below the largest value of a branch
// the move destroys; the values of groups nobody reads count as none. Nothing here prints, and
// nothing allocates once the lists have their size.
#include "search/bremer_bound.h"
#include "data/data.h"
#include "engine/collapse.h"
#include "engine/engine.h"
#include "engine/evaluators.h"
#include "engine/pack_internal.h"
#include "engine/packed.h"
#include "landmarks/landmarks.h"
#include "links/links.h"
#include "search/node_clusters.h"
#include "search/swappers.h"
#include "search/tbr_internal.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>
#include <vector>

namespace zem {

bool bremer_moves_uncounted = false;
bool bremer_value_fell = false;
const uint8_t* bremer_bound_reads = nullptr;
std::vector<bremer_read_group> bremer_read_groups;
const double* bremer_read_minima = nullptr;
bremer_seeding bremer_seeds;

namespace {

// One swap's final values, with what makes a later swap the same: the packed tree, the packed
// taxa and the excluded taxa.
struct kept_swap {
    std::vector<int32_t> tree, taxa;
    std::vector<uint8_t> excluded;
    std::vector<double> values;
    // From its probe: per node, the least excess of the moves of its clip over the most they
    // may have in a swap seeded with a slack of at most margin (margin below 0: no probe; a
    // clip not probed or not bounded: -inf; none within margin: above it); and, for the trees
    // small enough, per clip and node, the least excess of the clip's moves through the node
    // (rerooted at it or onto the branch above it), at least -1 (row by clip).
    std::vector<double> excess;
    std::vector<int16_t> node_excess;
    double margin = -1;
};
std::vector<kept_swap> kept_slots[2];
// The excluded taxa of the swap under way as it began (the swap flags more from its tree).
std::vector<uint8_t> excluded_at_start;

void take_excluded(std::vector<uint8_t>& into) {
    if (swapcollapse_exlist)
        into.assign(swapcollapse_exlist, swapcollapse_exlist + ntax);
    else
        into.clear();
}

// The probe under way: the kept swap it marks (its excesses filled as the probe goes), and
// whether the values it holds the nodes at are set (at its first bounded clip). The probe's
// hook reads the moves, which then lower no value.
struct probe_state {
    bool on = false;
    kept_swap* kept = nullptr;
    bool values_set = false;
    double suboptimal_was = 0;
    const double* minima_was = nullptr;
};
probe_state probe;
constexpr double no_excess = -1e300;
// The probe keeps the figures per clip and node of a tree of at most this many pairs, and of
// the trees of one slot together at most this many.
constexpr size_t most_node_pairs = size_t{1} << 20;
constexpr size_t most_slot_pairs = size_t{1} << 23;

// The skip marks of the seeded swap under way, the kept swap whose node excesses it reads, the
// nodes of the clip under way none of whose moves can lower a value, and the work of the steps
// of the clips.
std::vector<uint8_t> skip_marks;
const kept_swap* skip_kept = nullptr;
std::vector<int32_t> dead_nodes;
std::vector<double> share;
std::vector<int32_t> preorder, first_child, next_sister;
std::vector<uint32_t> down_set, up_set;

bool integral(double v) { return std::floor(v) == v; }

bool same_swap(const kept_swap& k, const int32_t* tree) {
    const size_t nodes = static_cast<size_t>(hinod), taxa = static_cast<size_t>(ntax);
    if (k.tree.size() != nodes || k.taxa.size() != taxa) return false;
    if (!std::equal(k.tree.begin(), k.tree.end(), tree)) return false;
    if (!std::equal(k.taxa.begin(), k.taxa.end(), backfrompack)) return false;
    if (!swapcollapse_exlist) return k.excluded.empty();
    return k.excluded.size() == taxa &&
           std::equal(k.excluded.begin(), k.excluded.end(), swapcollapse_exlist);
}

}  // namespace

// A tree cut in two needs at least the steps of its parts and at most one connection
// more (a Fitch character: one step; an additive one: the span of its states), so the steps of
// the tree before and after the move differ by at most one connection.
double bremer_rearrangement_slack(int c) {
    if (have_xlinks || have_logical_rules || have_serial_homologs || have_some_inapplicables ||
        have_ambaln || have_some_ambaln || inappnucs || ands_in_use)
        return -1;
    const char_code_rec& cc = charcodes[c];
    if (!(cc.type == 1 || cc.type == 2 || cc.type == 4) || cc.continuous || cc.sankoff ||
        cc.state_tree || cc.asymmetric)
        return -1;
    if (!cc.additive) return cc.weight;
    // The states of the matrix's cells (the packing may narrow those it counts, never widen
    // them).
    uint32_t present = 0;
    for (int t = 0; t < nt; ++t) {
        const uint32_t cell = cell_at(t, c);
        if ((cell & INAPPSET) != INAPPSET) present |= cell;
    }
    if (!present) return 0;
    return static_cast<double>(std::bit_width(present) - 1 - std::countr_zero(present)) * cc.weight;
}

void bremer_seeds_clear() {
    bremer_seeds = bremer_seeding{};
    for (auto& slot : kept_slots) slot.clear();
}

bool bremer_probe_wanted() {
    const bremer_seeding& seeds = bremer_seeds;
    if (seeds.record < 0 || seeds.record > 1 || seeds.tree < 0 || !(seeds.probe >= 0) ||
        !integral(seeds.probe) || !global_bremer_value || !global_RFD_value)
        return false;
    // As for the seeds: whole costs, every move within the range recorded.
    if (dovodu || weights_scaled || (relative_suboptimal > 0 && relative_suboptimal < 1) ||
        !(suboptimal > 0) || !integral(suboptimal))
        return false;
    return static_cast<size_t>(seeds.tree) < kept_slots[seeds.record].size();
}

// The probe evaluates the moves within the largest slack of the range, values held fixed.
void bremer_probe_begin() {
    probe.on = true;
    probe.kept = &kept_slots[bremer_seeds.record][static_cast<size_t>(bremer_seeds.tree)];
    probe.kept->excess.clear();
    probe.kept->node_excess.clear();
    probe.kept->margin = -1;
    probe.values_set = false;
    probe.suboptimal_was = suboptimal;
    suboptimal += bremer_seeds.probe;
    // Every group of the reference read in full, whatever the least values so far.
    probe.minima_was = bremer_read_minima;
    bremer_read_minima = nullptr;
}

void bremer_probe_end() {
    if (!probe.on) return;
    probe.on = false;
    probe.kept = nullptr;
    probe.values_set = false;
    suboptimal = probe.suboptimal_was;
    bremer_read_minima = probe.minima_was;
    if (saved_moves_hook == tbr::bremer_probe_moves) saved_moves_hook = record_bremer_moves;
}

}  // namespace zem

namespace zem::tbr {

bool bremer_bound_on = false;
const uint8_t* bremer_skipped_clips = nullptr;
const double* bremer_dest_floor = nullptr;
double bremer_clip_bound = 0;
const double* bremer_move_limit = nullptr;
const double* bremer_reroot_cluster_limit = nullptr;
const double* bremer_dest_cluster_limit = nullptr;

namespace {

struct bound_lists {
    int x = 0, s = 0, nr = 0, nd = 0;  // the clip and the numbers of its clusters
    // Per node: the largest value from the node up to the chain (with the chain's share), or
    // on the chain the largest value of the chain below it; the limit of a move through the
    // node (its destination, or its rerooting point); whether it is on the chain (by stamp).
    std::vector<double> path, limit;
    std::vector<double> reroot_cluster, dest_cluster;
    std::vector<int32_t> on_chain;
    int32_t stamp = 0;
};
bound_lists lists;
std::vector<double> floors;

// The cost a move may have and still lower a value of at most v (integer costs).
double cost_limit(double v) {
    return v == bremer_nothing_destroyed ? v : clip_cost + std::floor(std::min(v, 1e12));
}

// The tree being swapped, which no move of a Bremer swap changes, in preorder (made at the
// first clip of each swap): the nodes, each node's parent and position, and the number of nodes
// of its subtree (which follow it in the order). The chain of the clip under way: x's parent
// and its ancestors, nearest first.
struct swap_order {
    bool made = false;
    std::vector<int32_t> nodes, parent, position, size, stack, chain;
    // Per node: whether its group is read (bremer_read_groups), and its key while it is made.
    std::vector<uint8_t> read;
    std::vector<uint64_t> key;
};
swap_order order;

// From the clipped tree of the first clip (x clipped, s its former sister): the tree with x
// back in place, whose parent p has x and s as children.
// How the value of a node whose group has the key is read: 0 not at all, 1 in full, 2 only
// when negative (every group of that key has a least value of 0 or below).
uint8_t read_as(const std::vector<bremer_read_group>& groups, uint64_t key) {
    const auto [lo, hi] = std::equal_range(groups.begin(), groups.end(), bremer_read_group{key, 0});
    if (lo == hi) return 0;
    for (auto g = lo; g != hi; ++g)
        if (!bremer_read_minima || bremer_read_minima[g->node] > 0) return 1;
    return 2;
}

void make_order(int x, int s) {
    swap_order& o = order;
    const int root = ntax;
    const size_t n = static_cast<size_t>(hinod) + 1;
    if (o.parent.size() < n) {
        o.parent.resize(n);
        o.position.resize(n);
        o.size.resize(n);
    }
    const int p = engine_tree[x] == x ? root : engine_tree[x];
    o.nodes.clear();
    o.stack.assign(1, root);
    o.parent[static_cast<size_t>(root)] = root;
    while (!o.stack.empty()) {
        const int v = o.stack.back();
        o.stack.pop_back();
        o.position[static_cast<size_t>(v)] = static_cast<int32_t>(o.nodes.size());
        o.size[static_cast<size_t>(v)] = 1;
        o.nodes.push_back(v);
        if (v < root) continue;
        int a = lef[v], b = rig[v];
        if (v == p) {
            a = s;
            b = x;
        } else if (a == s) {
            a = p;
        } else if (b == s) {
            b = p;
        }
        for (const int c : {b, a}) {
            o.parent[static_cast<size_t>(c)] = v;
            o.stack.push_back(c);
        }
    }
    for (size_t i = o.nodes.size(); i-- > 1;) {
        const int v = o.nodes[i];
        o.size[static_cast<size_t>(o.parent[static_cast<size_t>(v)])] +=
            o.size[static_cast<size_t>(v)];
    }
    // The groups read: by their keys, the excluded taxa left out.
    if (o.read.size() < n) {
        o.read.resize(n);
        o.key.resize(n);
    }
    // Only the final least difference of a group and the least relative difference at it
    // count when the relative value is cleared as the least difference falls (ignorelong 2).
    const std::vector<bremer_read_group>& groups = bremer_read_groups;
    if (groups.empty() || ignorelong != 2) {
        std::fill(o.read.begin(), o.read.end(), 1);
    } else {
        const int8_t* ex = reinterpret_cast<const int8_t*>(swapcollapse_exlist);
        for (const int32_t v : o.nodes) {
            const size_t vi = static_cast<size_t>(v);
            o.key[vi] = v < root && !(ex && ex[v] > 1) ? bremer_taxon_key(backfrompack[v]) : 0;
        }
        for (size_t i = o.nodes.size(); i-- > 0;) {
            const size_t vi = static_cast<size_t>(o.nodes[i]);
            o.read[vi] = read_as(groups, o.key[vi]);
            if (i > 0) o.key[static_cast<size_t>(o.parent[vi])] += o.key[vi];
        }
    }
    bremer_bound_reads = o.read.data();
    o.made = true;
}

void mark_chain() {
    bound_lists& l = lists;
    swap_order& o = order;
    if (++l.stamp == INT32_MAX) {
        std::fill(l.on_chain.begin(), l.on_chain.end(), 0);
        l.stamp = 1;
    }
    o.chain.clear();
    for (int v = o.parent[static_cast<size_t>(l.x)];; v = o.parent[static_cast<size_t>(v)]) {
        l.on_chain[static_cast<size_t>(v)] = l.stamp;
        o.chain.push_back(v);
        if (v == ntax) break;
    }
}

void fill_limits() {
    bound_lists& l = lists;
    const swap_order& o = order;
    const int x = l.x;
    const double* bremer = global_bremer_value;
    const uint8_t* read = o.read.data();
    // The groups that are not read lower no limit; those read only when negative, to -1.
    auto value = [&](int32_t v) {
        return read[v] == 1 ? bremer[v]
               : read[v]    ? std::min(bremer[v], -1.0)
                            : bremer_nothing_destroyed;
    };
    double* path = l.path.data();
    double* limit = l.limit.data();
    const int32_t* on_chain = l.on_chain.data();
    const int32_t* parent = o.parent.data();
    const int32_t stamp = l.stamp;
    // Each chain node with the largest value of the chain below it (the branches a move whose
    // common ancestor it is destroys on x's side).
    double below = bremer_nothing_destroyed;
    for (const int32_t v : o.chain) {
        path[v] = below;
        limit[v] = cost_limit(below);
        below = std::max(below, value(v));
    }
    // Off the chain and outside x's subtree, a destination destroys the path from its parent
    // up to the chain, with the chain's share (nothing for s, whose parent is x's).
    const size_t from = static_cast<size_t>(o.position[static_cast<size_t>(x)]);
    const size_t to = from + static_cast<size_t>(o.size[static_cast<size_t>(x)]);
    auto rest = [&](size_t lo, size_t hi) {
        for (size_t i = lo; i < hi; ++i) {
            const int32_t c = o.nodes[i];
            if (on_chain[c] == stamp) continue;
            const double above = path[parent[c]];
            path[c] = std::max(above, value(c));
            limit[c] = cost_limit(above);
        }
    };
    rest(0, from);
    rest(to, o.nodes.size());
    // A rerooting point destroys the path from its parent up to x (not x); x and its children
    // reroot nothing.
    path[x] = bremer_nothing_destroyed;
    limit[x] = bremer_nothing_destroyed;
    for (size_t i = from + 1; i < to; ++i) {
        const int32_t c = o.nodes[i];
        const int32_t v = parent[c];
        const double down = v == x ? bremer_nothing_destroyed : std::max(path[v], value(v));
        path[c] = down;
        limit[c] = cost_limit(down);
    }
    for (const int32_t v : dead_nodes) limit[v] = bremer_no_move;
    // Per cluster, the largest limit over its rerooting members and over its destinations.
    for (int i = 0; i < l.nr; ++i) {
        const node_cluster_rec& cl = clusmat[rootlist[i]];
        double most = bremer_no_move;
        for (int m = 0; m < cl.n_reroot; ++m) most = std::max(most, limit[cl.reroot_members[m]]);
        l.reroot_cluster[static_cast<size_t>(rootlist[i])] = most;
    }
    for (int i = 0; i < l.nd; ++i) {
        const node_cluster_rec& cl = clusmat[deslist[i]];
        double most = bremer_no_move;
        for (int m = 0; m < cl.n_dest; ++m) most = std::max(most, limit[cl.members[m]]);
        l.dest_cluster[static_cast<size_t>(deslist[i])] = most;
    }
}

}  // namespace

namespace {

bool probing() { return probe.on && probe.kept; }

// The values the probe holds: a read group half a step above the most a move that may lower
// its value in a seeded swap can differ by here, so that such a move lowers it and no move
// beyond is evaluated; the groups not read at none.
void probe_values() {
    const double margin = bremer_seeds.probe;
    const double range = probe.suboptimal_was;
    for (int v = ntax; v < hinod; ++v) {
        const size_t vi = static_cast<size_t>(v);
        const double was = probe.kept->values[vi];
        // A seed raises a value by the slack; a move that lowers it again was at most a slack
        // above it before; an unseeded value only takes moves within the range.
        double most = range;
        if (was < 1e10 && integral(was)) most = std::min(most, was + margin);
        global_bremer_value[v] = order.read[vi] ? most + margin + 0.5 : -1e300;
        global_RFD_value[v] = 1e10;
    }
    probe.values_set = true;
}

void start_clip(int x, int s, int nr, int nd) {
    // Only the Bremer hook, with integer costs that need no rerooting costs.
    bremer_bound_on = false;
    if (!bremer_moves_uncounted || !swapcollapse ||
        (saved_moves_hook != record_bremer_moves && saved_moves_hook != bremer_probe_moves) ||
        !global_bremer_value || dovodu || num_cont || actlandnc || inappnucs || have_asymmetric ||
        have_asym_nuclei || ands_in_use)
        return;
    // A move's score difference is its cost less the clip's own only while the swap keeps
    // the score it started from (it never takes a move).
    if (st.best != bremer_compval) return;
    bremer_clip_bound = eval_bound;
    if (!integral(bremer_clip_bound) || !integral(clip_cost)) return;
    bremer_bound_on = true;
    bound_lists& l = lists;
    const size_t nodes = static_cast<size_t>(hinod) + 1;
    if (l.path.size() < nodes) {
        l.path.resize(nodes);
        l.limit.resize(nodes);
        l.on_chain.assign(nodes, 0);
    }
    const size_t clusters = static_cast<size_t>(maxclustnum) + 1;
    if (l.reroot_cluster.size() < clusters) {
        l.reroot_cluster.resize(clusters);
        l.dest_cluster.resize(clusters);
    }
    bremer_move_limit = l.limit.data();
    bremer_reroot_cluster_limit = l.reroot_cluster.data();
    bremer_dest_cluster_limit = l.dest_cluster.data();
    l.x = x;
    l.s = s;
    l.nr = nr;
    l.nd = nd;
    bremer_value_fell = false;
    if (!order.made) {
        make_order(x, s);
        if (probing()) probe_values();
    }
    // The nodes none of whose moves the probe found within the clip's share (the excesses are
    // whole).
    dead_nodes.clear();
    if (skip_kept && !skip_kept->node_excess.empty()) {
        const size_t nodes = static_cast<size_t>(hinod) + 1;
        const int16_t* row = skip_kept->node_excess.data() + static_cast<size_t>(x) * nodes;
        const double most = std::floor(std::min(share[static_cast<size_t>(x)], 32000.0));
        const int16_t within = static_cast<int16_t>(most);
        for (size_t v = 0; v < nodes; ++v)
            if (row[v] > within) dead_nodes.push_back(static_cast<int32_t>(v));
    }
    mark_chain();
    fill_limits();
}

}  // namespace

void bremer_bound_clip(int x, int s, int nr, int nd) {
    if (!probing()) {
        start_clip(x, s, nr, nd);
        return;
    }
    kept_swap& k = *probe.kept;
    k.excess[static_cast<size_t>(x)] = bremer_seeds.probe + 1;
    if (saved_moves_hook == record_bremer_moves) saved_moves_hook = bremer_probe_moves;
    start_clip(x, s, nr, nd);
    // A clip whose moves are not bounded may lower anything.
    if (!bremer_bound_on) {
        k.excess[static_cast<size_t>(x)] = no_excess;
        if (!k.node_excess.empty()) {
            const size_t row = static_cast<size_t>(x) * (static_cast<size_t>(hinod) + 1);
            std::fill_n(k.node_excess.begin() + static_cast<std::ptrdiff_t>(row), hinod + 1,
                        int16_t{-1});
        }
    }
}

int bremer_probe_moves(saved_move_rec* end, saved_move_rec*, int clip, int attach, int) {
    if (!probing() || !bremer_bound_on) return 0;
    kept_swap& k = *probe.kept;
    const double margin = bremer_seeds.probe;
    const double* limit = lists.limit.data();
    double& clip_excess = k.excess[static_cast<size_t>(clip)];
    int16_t* row =
        k.node_excess.empty()
            ? nullptr
            : k.node_excess.data() + static_cast<size_t>(clip) * (static_cast<size_t>(hinod) + 1);
    auto lower = [&](int v, double e) {
        if (!row) return;
        const int16_t c = static_cast<int16_t>(std::clamp(e, -1.0, 32000.0));
        if (c < row[v]) row[v] = c;
    };
    for (saved_move_rec* rec = gooddest; rec < end; ++rec) {
        const int t = rec->destination;
        if (t < 0) continue;
        const double most = std::max(limit[attach], limit[t]);
        if (most == bremer_nothing_destroyed) continue;
        // The limit is the most the move's difference may be here: the values held, a margin
        // above what the move's groups may take in a seeded swap.
        const double e = rec->score - bremer_compval - (most - clip_cost - margin);
        if (e < clip_excess) clip_excess = e;
        lower(attach, e);
        lower(t, e);
    }
    return 0;
}

namespace {

// The Fitch sets of two parts joined, and whether the join takes a step.
inline uint32_t fitch_join(uint32_t a, uint32_t b, bool& step) {
    const uint32_t both = a & b;
    step = both == 0;
    return step ? a | b : both;
}

// Per node x of the packed tree (parent array), the step character c takes between the
// subtree of x and the rest of the tree (the down sets, then the sets of the rest seen from
// each branch), weighted, added to share for a character switched on and its complement for
// one switched off.
void add_fitch_share(int c, bool on, double weight) {
    const int root = ntax;
    for (const int32_t v : preorder) {
        if (v >= root) continue;
        uint32_t cell = cell_at(backfrompack[v], c);
        down_set[static_cast<size_t>(v)] = cell ? cell : ~0u;
    }
    bool step = false;
    for (size_t i = preorder.size(); i-- > 0;) {
        const int32_t v = preorder[i];
        if (v < root) continue;
        const int32_t a = first_child[static_cast<size_t>(v)];
        const int32_t b = next_sister[static_cast<size_t>(a)];
        down_set[static_cast<size_t>(v)] =
            fitch_join(down_set[static_cast<size_t>(a)], down_set[static_cast<size_t>(b)], step);
    }
    for (const int32_t v : preorder) {
        if (v < root) continue;
        const int32_t a = first_child[static_cast<size_t>(v)];
        const int32_t b = next_sister[static_cast<size_t>(a)];
        for (const auto& [x, sister] : {std::pair{a, b}, std::pair{b, a}}) {
            // The rest of the tree seen from x: its sister, and what lies beyond v.
            const uint32_t sis_set = down_set[static_cast<size_t>(sister)];
            const uint32_t rest =
                v == root ? sis_set : fitch_join(sis_set, up_set[static_cast<size_t>(v)], step);
            up_set[static_cast<size_t>(x)] = rest;
            fitch_join(down_set[static_cast<size_t>(x)], rest, step);
            share[static_cast<size_t>(x)] += (on ? step : !step) ? weight : 0.0;
        }
    }
}

void mark_skipped_clips(const kept_swap& k, const int32_t* tree) {
    const int root = ntax;
    const size_t nodes = static_cast<size_t>(hinod) + 1;
    // The most the switched characters lower a move's difference, per clip: the slack, less
    // what the characters of Fitch steps add to it (their weights), plus their shares.
    double generic = bremer_seeds.slack;
    bool fitch = false;
    for (const bremer_toggle& t : bremer_seeds.toggled) {
        const char_code_rec& cc = charcodes[t.c];
        if (!cc.additive && bremer_rearrangement_slack(t.c) == cc.weight) {
            generic -= cc.weight;
            fitch = true;
        }
    }
    share.assign(nodes, generic);
    if (fitch) {
        // The tree in preorder, with its child lists.
        first_child.assign(nodes, -1);
        next_sister.assign(nodes, -1);
        for (int v = hinod - 1; v >= 0; --v) {
            if (v == root) continue;
            const int32_t p = tree[v];
            if (p < root || p >= hinod) return;
            next_sister[static_cast<size_t>(v)] = first_child[static_cast<size_t>(p)];
            first_child[static_cast<size_t>(p)] = v;
        }
        preorder.clear();
        order.stack.assign(1, root);
        while (!order.stack.empty()) {
            const int32_t v = order.stack.back();
            order.stack.pop_back();
            preorder.push_back(v);
            for (int32_t c = first_child[static_cast<size_t>(v)]; c >= 0;
                 c = next_sister[static_cast<size_t>(c)])
                order.stack.push_back(c);
        }
        // Only whole binary trees: otherwise every clip stays.
        bool binary = preorder.size() == static_cast<size_t>(hinod);
        for (size_t i = 0; binary && i < preorder.size(); ++i) {
            const int32_t v = preorder[i];
            if (v < root) continue;
            const int32_t a = first_child[static_cast<size_t>(v)];
            binary = a >= 0 && next_sister[static_cast<size_t>(a)] >= 0 &&
                     next_sister[static_cast<size_t>(next_sister[static_cast<size_t>(a)])] < 0;
        }
        if (!binary) return;
        down_set.resize(nodes);
        up_set.resize(nodes);
        for (const bremer_toggle& t : bremer_seeds.toggled) {
            const char_code_rec& cc = charcodes[t.c];
            if (!cc.additive && bremer_rearrangement_slack(t.c) == cc.weight)
                add_fitch_share(t.c, t.on, cc.weight);
        }
    }
    skip_marks.assign(nodes, 0);
    for (size_t v = 0; v < nodes; ++v) {
        skip_marks[v] = k.excess[v] > share[v];
        bremer_seeds.skipped += skip_marks[v];
    }
    bremer_skipped_clips = skip_marks.data();
    skip_kept = &k;
}

}  // namespace

void bremer_bound_new_swap(const int32_t* tree) {
    order.made = false;
    bremer_bound_reads = nullptr;
    bremer_skipped_clips = nullptr;
    skip_kept = nullptr;
    dead_nodes.clear();
    if (probe.on) {
        if (probe.kept && !same_swap(*probe.kept, tree)) probe.kept = nullptr;
        if (probe.kept) {
            const size_t nodes = static_cast<size_t>(hinod) + 1;
            probe.kept->excess.assign(nodes, no_excess);
            const double none = std::min(bremer_seeds.probe + 1, 32000.0);
            size_t pairs = nodes * nodes;
            for (const kept_swap& other : kept_slots[bremer_seeds.record])
                pairs += other.node_excess.size();
            if (nodes * nodes <= most_node_pairs && pairs <= most_slot_pairs)
                probe.kept->node_excess.assign(nodes * nodes, static_cast<int16_t>(none));
        }
        probe.values_set = false;
        return;
    }
    bremer_seeding& seeds = bremer_seeds;
    if (seeds.record >= 0) take_excluded(excluded_at_start);
    if (seeds.from < 0 || seeds.from > 1 || seeds.tree < 0 || !global_bremer_value) return;
    const std::vector<kept_swap>& slot = kept_slots[seeds.from];
    if (static_cast<size_t>(seeds.tree) >= slot.size()) return;
    const kept_swap& k = slot[static_cast<size_t>(seeds.tree)];
    // Only whole costs in the user's units, and every move within the suboptimal range
    // recorded (no relative limit below 1 leaves one out).
    if (dovodu || weights_scaled || !(seeds.slack >= 0) || !integral(seeds.slack) ||
        (relative_suboptimal > 0 && relative_suboptimal < 1) || !(suboptimal > 0) ||
        !same_swap(k, tree))
        return;
    for (int v = ntax; v < hinod; ++v) {
        const double was = k.values[static_cast<size_t>(v)];
        if (was >= 1e10 || !integral(was)) continue;
        // The move that gave the value before lies within the range still.
        const double seed = was + seeds.slack;
        if (seed < suboptimal && seed < global_bremer_value[v]) {
            global_bremer_value[v] = seed;
            ++seeds.seeded;
        }
    }
    if (k.margin >= seeds.slack && k.excess.size() == static_cast<size_t>(hinod) + 1)
        mark_skipped_clips(k, tree);
}

void bremer_bound_swap_done(const int32_t* tree) {
    bremer_skipped_clips = nullptr;
    skip_kept = nullptr;
    dead_nodes.clear();
    if (probe.on) {
        if (saved_moves_hook == bremer_probe_moves) saved_moves_hook = record_bremer_moves;
        if (!probing() || !probe.values_set) return;
        kept_swap& k = *probe.kept;
        k.margin = bremer_seeds.probe;
        // The probe's values are nobody's.
        for (int v = ntax; v < hinod; ++v) global_bremer_value[v] = global_RFD_value[v] = 1e10;
        return;
    }
    const bremer_seeding& seeds = bremer_seeds;
    if (seeds.record < 0 || seeds.record > 1 || seeds.tree < 0 || !global_bremer_value) return;
    std::vector<kept_swap>& slot = kept_slots[seeds.record];
    if (slot.size() <= static_cast<size_t>(seeds.tree))
        slot.resize(static_cast<size_t>(seeds.tree) + 1);
    kept_swap& k = slot[static_cast<size_t>(seeds.tree)];
    const size_t nodes = static_cast<size_t>(hinod);
    k.tree.assign(tree, tree + nodes);
    k.taxa.assign(backfrompack, backfrompack + ntax);
    k.excluded = excluded_at_start;
    k.values.assign(global_bremer_value, global_bremer_value + nodes);
    k.excess.clear();
    k.node_excess.clear();
    k.margin = -1;
}

void bremer_bound_refresh() {
    if (!bremer_value_fell) return;
    bremer_value_fell = false;
    fill_limits();
}

void bremer_floors(const node_cluster_rec& rcl, const node_cluster_rec& dcl, double rc_limit) {
    const size_t members = static_cast<size_t>(dcl.n_dest);
    if (floors.size() < members) floors.resize(members);
    bremer_dest_floor = floors.data();
    clip_set_words = rcl.uni;
    for (size_t k = 0; k < members; ++k) {
        const int t = dcl.members[k];
        const double t_limit = bremer_move_limit[t];
        const double limit = rc_limit > t_limit ? rc_limit : t_limit;
        if (limit == bremer_nothing_destroyed || t_limit == bremer_no_move) {
            floors[k] = 1e300;
            continue;
        }
        eval_bound = std::min(limit, bremer_clip_bound);
        branch_set_words = pem[t].set[3];
        ins_cost_fixed_fn();
        floors[k] = eval_done ? eval_cost : 1e300;
    }
}

}  // namespace zem::tbr
