// Brute-force tree moves for the swapper tests: trees as unrooted edge lists, every SPR and
// TBR neighbour of a tree (built apart from the swappers, on the edge list or the ancestor
// vector), every binary tree of a few taxa, and the trees a search stored. Nothing here calls
// a swapper: these are the independent side of the comparisons.
#pragma once
#include "engine/packed_score_support.h"
#include "trees/renumber.h"
#include "trees/treebuf.h"
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace zem::test {

using edge_list = std::vector<std::pair<int, int>>;

// The unrooted tree of a rooted vector (root nt, suppressed): terminals 0..nt-1, internal
// nodes nt+1..nodz-1. Nodes hanging from 0 (not in the tree) are left out.
inline edge_list unrooted_edges(const tree_vec& t) {
    edge_list e;
    int other = -1;
    for (int v = 0; v < nodz; ++v) {
        if (v == nt || t[v] == 0) continue;
        if (t[v] == nt) {
            if (v != 0) other = v;
            continue;
        }
        e.emplace_back(v, t[v]);
    }
    e.emplace_back(0, other);
    return e;
}

// The rooted vector of an unrooted tree, rooted on terminal 0, numbered canonically.
inline tree_vec rooted_on_first(const edge_list& e) {
    std::vector<std::vector<int>> adj(static_cast<size_t>(nodz));
    for (auto [a, b] : e) {
        adj[a].push_back(b);
        adj[b].push_back(a);
    }
    tree_vec t(static_cast<size_t>(nodz), 0);
    const int top = adj[0][0];
    t[0] = nt;
    t[top] = nt;
    t[nt] = nodz;
    std::vector<std::pair<int, int>> stack{{top, 0}};
    while (!stack.empty()) {
        auto [v, from] = stack.back();
        stack.pop_back();
        for (int w : adj[v])
            if (w != from) {
                t[w] = v;
                stack.emplace_back(w, v);
            }
    }
    canonical_renumber(t.data());
    return t;
}

// A tree one move away and the number of terminals on the side moved (the one without
// terminal 0).
struct tree_move {
    tree_vec tree;
    int moved;
};

// Every tree one move away, built on the unrooted tree: each edge cut, each side joined again
// by any of its edges (TBR), or with at least one side kept at its old cut point (SPR), to
// any edge of the other side; a side that is a single terminal joins by itself. A cut end
// that is internal is suppressed (its two other edges merge) and its number joins again.
// The tree itself and repeats are among them.
inline std::vector<tree_move> unrooted_moves(const tree_vec& t, bool tbr) {
    const edge_list all = unrooted_edges(t);
    std::vector<tree_move> out;
    for (size_t i = 0; i < all.size(); ++i) {
        edge_list rest;
        for (size_t j = 0; j < all.size(); ++j)
            if (j != i) rest.push_back(all[j]);
        // The merged edge of an internal end; (-1, -1) for a terminal end.
        auto suppress = [&](int w) {
            if (w < nt) return std::pair<int, int>{-1, -1};
            std::vector<int> nb;
            edge_list kept;
            for (auto [a, b] : rest) {
                if (a == w)
                    nb.push_back(b);
                else if (b == w)
                    nb.push_back(a);
                else
                    kept.emplace_back(a, b);
            }
            kept.emplace_back(nb[0], nb[1]);
            rest = kept;
            return std::pair<int, int>{nb[0], nb[1]};
        };
        const int u = all[i].first, v = all[i].second;
        const auto u_pair = suppress(u), v_pair = suppress(v);
        // Where the merged edges stand in the rest (-1: the single terminal itself).
        auto index_of = [&](std::pair<int, int> p) {
            for (size_t j = 0; j < rest.size(); ++j)
                if (p.first >= 0 && rest[j] == p) return static_cast<int>(j);
            return -1;
        };
        const int u_edge = index_of(u_pair), v_edge = index_of(v_pair);
        const int u_in = u_edge < 0 ? u : u_pair.first;
        // The side of each node of the rest.
        std::vector<int> side(static_cast<size_t>(nodz), -1);
        std::vector<int> queue{u_in};
        side[u_in] = 0;
        for (size_t q = 0; q < queue.size(); ++q)
            for (auto [a, b] : rest) {
                int o = a == queue[q] ? b : b == queue[q] ? a : -1;
                if (o >= 0 && side[o] < 0) {
                    side[o] = 0;
                    queue.push_back(o);
                }
            }
        int moved = 0;
        for (int x = 0; x < nt; ++x) moved += (side[x] == 0) != (side[0] == 0);
        std::vector<int> eu, ev;  // indices into rest; -1: the single terminal itself
        for (size_t j = 0; j < rest.size(); ++j)
            (side[rest[j].first] == 0 ? eu : ev).push_back(int(j));
        if (eu.empty()) eu.push_back(-1);
        if (ev.empty()) ev.push_back(-1);
        for (int a : eu)
            for (int b : ev) {
                if (!tbr && a != u_edge && b != v_edge) continue;
                edge_list e;
                for (size_t j = 0; j < rest.size(); ++j)
                    if (int(j) != a && int(j) != b) e.push_back(rest[j]);
                auto join_point = [&](int idx, int node) {
                    if (idx < 0) return node;
                    e.emplace_back(rest[static_cast<size_t>(idx)].first, node);
                    e.emplace_back(node, rest[static_cast<size_t>(idx)].second);
                    return node;
                };
                const int pu = join_point(a, u);
                const int pv = join_point(b, v);
                e.emplace_back(pu, pv);
                out.push_back({rooted_on_first(e), moved});
            }
    }
    return out;
}

// The trees alone of unrooted_moves, in the same order.
inline std::vector<tree_vec> unrooted_neighbours(const tree_vec& t, bool tbr) {
    std::vector<tree_vec> out;
    for (tree_move& m : unrooted_moves(t, tbr)) out.push_back(std::move(m.tree));
    return out;
}

// x is at or below top in the tree (the walk stops at root).
inline bool at_or_below(const tree_vec& t, int x, int top, int root) {
    for (int v = x;; v = t[static_cast<size_t>(v)]) {
        if (v == top) return true;
        if (v == root) return false;
    }
}

// Every tree one SPR move away on an ancestor vector of n terminals (root n), not renumbered:
// the subtree of x (neither the root nor a child of it) goes with its parent to the branch
// above any node d of the rest but the root, x's parent and x's former sister. The branch
// above terminal 0 is a destination only with onto_outgroup (the tree then has terminal 0
// below a new node; unrooted, it repeats the move onto the root's other child). With only,
// the moves of that subtree alone.
inline std::vector<tree_vec> spr_neighbours(const tree_vec& t, int n, bool onto_outgroup = false,
                                            int only = -1) {
    const int root = n, nodes = 2 * n - 1;
    std::vector<tree_vec> out;
    for (int x = 0; x < nodes; ++x) {
        if (x == root || t[static_cast<size_t>(x)] == root || (only >= 0 && x != only)) continue;
        const int a = t[static_cast<size_t>(x)];
        int s = -1;
        for (int v = 0; v < nodes; ++v)
            if (v != x && v != root && t[static_cast<size_t>(v)] == a) s = v;
        tree_vec rest = t;
        rest[static_cast<size_t>(s)] = t[static_cast<size_t>(a)];
        for (int d = onto_outgroup ? 0 : 1; d < nodes; ++d) {
            if (d == root || d == a || d == s || at_or_below(t, d, x, root)) continue;
            tree_vec m = rest;
            m[static_cast<size_t>(a)] = rest[static_cast<size_t>(d)];
            m[static_cast<size_t>(d)] = a;
            out.push_back(m);
        }
    }
    return out;
}

// Every binary tree of the nt taxa rooted on terminal 0, numbered canonically: taxa 2, 3, ...
// added in turn on every branch but the one above terminal 0.
inline std::set<tree_vec> all_binary_trees() {
    std::set<tree_vec> out;
    auto grow = [&](auto& self, const tree_vec& t, int taxon, int node) -> void {
        if (taxon == nt) {
            tree_vec c = t;
            canonical_renumber(c.data());
            out.insert(c);
            return;
        }
        for (int d = 1; d < node; ++d) {
            if (d == nt || (d < nt && d >= taxon)) continue;
            tree_vec m = t;
            m[static_cast<size_t>(node)] = t[static_cast<size_t>(d)];
            m[static_cast<size_t>(d)] = node;
            m[static_cast<size_t>(taxon)] = node;
            self(self, m, taxon + 1, node + 1);
        }
    };
    tree_vec seed(static_cast<size_t>(nodz), 0);
    seed[0] = seed[1] = nt;
    seed[static_cast<size_t>(nt)] = nodz;
    grow(grow, seed, 2, nt + 1);
    return out;
}

// The least score of the trees (full optimization, the data prepared) and the trees within
// tol of it.
inline std::set<tree_vec> best_trees(const std::set<tree_vec>& all, double tol, double* least) {
    std::set<tree_vec> optimal;
    *least = 1e10;
    for (tree_vec t : all) {
        const double f = full_tree_score(t.data());
        if (f < *least - tol) {
            *least = f;
            optimal.clear();
        }
        if (f <= *least + tol) optimal.insert(t);
    }
    return optimal;
}

// Eight taxa with several most parsimonious trees in one island.
inline const char* const eight_taxa_many_best =
    "10 8\nA 0000000000\nB 1100000011\nC 1110000101\nD 1111001001\n"
    "E 0111100110\nF 0011110010\nG 0001111101\nH 0000111011\n;";

// The stored trees without collapse marks (the root's entry left as stored unless
// clear_root).
inline std::vector<tree_vec> stored_trees(bool clear_root = true) {
    std::vector<tree_vec> trees;
    for (int i = 0; i < trees_in_mem; ++i) {
        tree_vec t(mem_tree[i], mem_tree[i] + nodz);
        for (int v = 0; v < nodz; ++v)
            if (clear_root || v != nt) t[static_cast<size_t>(v)] &= 0x7fffffff;
        trees.push_back(t);
    }
    return trees;
}

}  // namespace zem::test
