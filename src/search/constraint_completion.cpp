// Whether a growing tree can still be completed under the constraints. A positive group with
// floating members, or a tree constraint with floating taxa, constrains the taxa it holds only
// among themselves: a partial tree can keep each of them and still leave no tree that keeps
// them all (a floating taxon placed inside a group whose other taxa must stay apart from it).
// The builders hold their partial trees completable: each insertion is tested by the build of a
// tree from the partial tree's groups and the constraint groups over all taxa (every group,
// rooted at terminal 0, being a set of taxa that must stay together apart from another set).
#include "search/constraint_state.h"

#include "data/data.h"
#include "engine/packed.h"
#include "engine/packed_constraints.h"
#include "search/working_tree.h"
#include "trees/treebuf_state.h"
#include <cstdint>
#include <vector>

namespace zem {

namespace {

// The groups of the constraints, each over the terminals: 2 in, 1 out, 0 free; read at the
// start of every build.
struct completion_groups {
    bool on = false;
    std::vector<std::vector<uint8_t>> rows;  // per group, per terminal
};
completion_groups cg;

void add_positive_groups() {
    if (!cpempos || cncpos <= 0) return;
    for (int g = 0; g < numcpos; ++g) {
        // Rooted at terminal 0: a group holding it stands for the taxa left out of it, and a
        // group that lets it float holds no cluster of the rooted tree (it is left out).
        const uint32_t root = group_value(cpempos[0].set[0], g);
        if (root != 1u && root != 2u) continue;
        std::vector<uint8_t> row(static_cast<size_t>(ntax), 0);
        bool open = false;
        for (int t = 0; t < ntax; ++t) {
            const uint32_t v = group_value(cpempos[t].set[0], g);
            if (v == 3u || v == 0u) {
                open = true;
                continue;
            }
            row[static_cast<size_t>(t)] = static_cast<uint8_t>(v == root ? 1 : 2);
        }
        cg.on |= open;
        cg.rows.push_back(std::move(row));
    }
}

void add_tree_groups() {
    if (!use_treeconstraints || !hardconst) return;
    const int top = hardconst[ntax];
    auto floats = [](int t) { return is_float_constree && hardconst[t] == 0; };
    for (int k = ntax + 1; k < top; ++k) {
        std::vector<uint8_t> row(static_cast<size_t>(ntax), 0);
        int in = 0;
        for (int t = 0; t < ntax; ++t) {
            if (floats(t)) continue;
            bool below = false;
            for (int v = hardconst[t]; v != ntax && v > 0 && v < top; v = hardconst[v])
                if (v == k) {
                    below = true;
                    break;
                }
            row[static_cast<size_t>(t)] = below ? 2 : 1;
            in += below;
        }
        if (in >= 2) cg.rows.push_back(std::move(row));
    }
    if (is_float_constree) cg.on = true;
}

}  // namespace

void constraint_completion_setup() {
    // The matrices of a sector take the same storage from sector to sector: the groups are
    // read again at every start of a build.
    cg = completion_groups{};
    if (!use_constraints) return;
    add_positive_groups();
    add_tree_groups();
    // Without floating taxa the groups are all compatible whole clusters: any partial tree that
    // keeps each of them can be completed, and nothing needs testing.
    if (!cg.on) cg.rows.clear();
}

namespace {

// Scratch of one test.
struct completion_scratch {
    std::vector<int32_t> par, first, next, order, count, block, uf, stamp, in_tree;
    int mark = 0;
};
completion_scratch cs;

int uf_find(int x) {
    while (cs.uf[static_cast<size_t>(x)] != x) {
        cs.uf[static_cast<size_t>(x)] = cs.uf[static_cast<size_t>(cs.uf[static_cast<size_t>(x)])];
        x = cs.uf[static_cast<size_t>(x)];
    }
    return x;
}

void uf_join(int a, int b) {
    a = uf_find(a);
    b = uf_find(b);
    if (a != b) cs.uf[static_cast<size_t>(a)] = b;
}

// The partial tree (the tree attached to the root, with the piece t on the branch above node),
// as parents and children lists with a virtual node for the insertion; its nodes in preorder.
int partial_tree(int t, int node) {
    const size_t n = static_cast<size_t>(hinod) + 2;
    for (auto* v : {&cs.par, &cs.first, &cs.next, &cs.count, &cs.block, &cs.in_tree})
        v->assign(n, -1);
    cs.order.assign(n, 0);
    const int P = hinod + 1;
    int len = 0;
    auto walk = [&](int top, int up) {
        int start = len;
        cs.order[static_cast<size_t>(len++)] = top;
        cs.par[static_cast<size_t>(top)] = up;
        for (int i = start; i < len; ++i) {
            const int v = cs.order[static_cast<size_t>(i)];
            if (v < ntax) continue;
            for (int c : {lef[v], rig[v]}) {
                cs.par[static_cast<size_t>(c)] = v;
                cs.order[static_cast<size_t>(len++)] = c;
            }
        }
    };
    walk(ntax, -1);
    walk(t, P);
    const int up = cs.par[static_cast<size_t>(node)];
    cs.par[static_cast<size_t>(node)] = P;
    cs.par[static_cast<size_t>(P)] = up;
    cs.order[static_cast<size_t>(len++)] = P;
    for (int i = 0; i < len; ++i) {
        const int v = cs.order[static_cast<size_t>(i)];
        if (v < ntax) cs.in_tree[static_cast<size_t>(v)] = 1;
        const int p = cs.par[static_cast<size_t>(v)];
        if (p < 0) continue;
        cs.next[static_cast<size_t>(v)] = cs.first[static_cast<size_t>(p)];
        cs.first[static_cast<size_t>(p)] = v;
    }
    // Preorder again from the root, now through the virtual node.
    int n2 = 0;
    cs.order[static_cast<size_t>(n2++)] = ntax;
    for (int i = 0; i < n2; ++i)
        for (int c = cs.first[static_cast<size_t>(cs.order[static_cast<size_t>(i)])]; c >= 0;
             c = cs.next[static_cast<size_t>(c)])
            cs.order[static_cast<size_t>(n2++)] = c;
    return n2;
}

// Joins the taxa of x that the partial tree holds in one subtree of the root of its part over
// x (marked in stamp with cs.mark).
void join_tree_blocks(const std::vector<int32_t>& x, int nodes) {
    int in = 0;
    for (int v : x)
        if (cs.in_tree[static_cast<size_t>(v)] > 0) ++in;
    if (in < 2) return;
    for (int i = nodes - 1; i >= 0; --i) {
        const int v = cs.order[static_cast<size_t>(i)];
        int c = v < ntax ? (cs.stamp[static_cast<size_t>(v)] == cs.mark ? 1 : 0) : 0;
        for (int k = cs.first[static_cast<size_t>(v)]; k >= 0; k = cs.next[static_cast<size_t>(k)])
            c += cs.count[static_cast<size_t>(k)];
        cs.count[static_cast<size_t>(v)] = c;
    }
    int top = ntax;
    for (bool down = true; down;) {
        down = false;
        for (int k = cs.first[static_cast<size_t>(top)]; k >= 0; k = cs.next[static_cast<size_t>(k)])
            if (cs.count[static_cast<size_t>(k)] == in) {
                top = k;
                down = true;
                break;
            }
    }
    // Each child of top names the block of the taxa below it.
    for (int i = 0; i < nodes; ++i) {
        const int v = cs.order[static_cast<size_t>(i)];
        const int p = cs.par[static_cast<size_t>(v)];
        cs.block[static_cast<size_t>(v)] =
            p == top ? v : (p >= 0 ? cs.block[static_cast<size_t>(p)] : -1);
    }
    std::vector<int32_t> rep(static_cast<size_t>(hinod) + 2, -1);
    for (int v : x) {
        if (cs.in_tree[static_cast<size_t>(v)] <= 0) continue;
        const int b = cs.block[static_cast<size_t>(v)];
        if (b < 0) continue;
        if (rep[static_cast<size_t>(b)] < 0)
            rep[static_cast<size_t>(b)] = v;
        else
            uf_join(v, rep[static_cast<size_t>(b)]);
    }
}

// The build over the taxa of x: false when some part of it cannot be divided as the groups
// and the partial tree require.
bool buildable(std::vector<int32_t> x, int nodes) {
    std::vector<std::vector<int32_t>> work;
    work.push_back(std::move(x));
    while (!work.empty()) {
        std::vector<int32_t> part = std::move(work.back());
        work.pop_back();
        if (part.size() <= 2) continue;
        ++cs.mark;
        for (int v : part) {
            cs.stamp[static_cast<size_t>(v)] = cs.mark;
            cs.uf[static_cast<size_t>(v)] = v;
        }
        // A group joins its members here when the part also holds a taxon left out of it; when
        // no group does, no part of this one can hold a contradiction.
        bool active = false;
        for (const auto& row : cg.rows) {
            int in = 0, out = 0, first = -1;
            for (int v : part) {
                const uint8_t r = row[static_cast<size_t>(v)];
                if (r == 1) ++out;
                if (r == 2 && in++ == 0) first = v;
            }
            if (in < 2 || out == 0) continue;
            active = true;
            for (int v : part)
                if (row[static_cast<size_t>(v)] == 2) uf_join(v, first);
        }
        if (!active) continue;
        join_tree_blocks(part, nodes);
        std::vector<std::vector<int32_t>> pieces;
        std::vector<int32_t> index(static_cast<size_t>(ntax), -1);
        for (int v : part) {
            const int r = uf_find(v);
            if (index[static_cast<size_t>(r)] < 0) {
                index[static_cast<size_t>(r)] = static_cast<int32_t>(pieces.size());
                pieces.emplace_back();
            }
            pieces[static_cast<size_t>(index[static_cast<size_t>(r)])].push_back(v);
        }
        if (pieces.size() < 2) return false;
        for (auto& p : pieces) work.push_back(std::move(p));
    }
    return true;
}

}  // namespace

bool constraint_completion_tested() { return use_constraints && cg.on; }

bool insertion_completable(int t, int node) {
    if (!constraint_completion_tested()) return true;
    // The branch above terminal 0 is the root's other branch: the tree is rooted at 0.
    if (node == 0) node = sis[0];
    const int nodes = partial_tree(t, node);
    cs.stamp.assign(static_cast<size_t>(ntax), 0);
    cs.uf.assign(static_cast<size_t>(ntax), 0);
    cs.mark = 0;
    std::vector<int32_t> all(static_cast<size_t>(ntax));
    for (int v = 0; v < ntax; ++v) all[static_cast<size_t>(v)] = v;
    return buildable(std::move(all), nodes);
}

}  // namespace zem
