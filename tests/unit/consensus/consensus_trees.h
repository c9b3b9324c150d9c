// Tree sets for the consensus tests, made and judged in cluster space (taxon sets as 64-bit
// masks, nt <= 64) independently of the routines under test: trees built from a compatible
// set of clusters, related trees made by collapsing groups and moving taxa, and the strict
// consensus as the intersection of the trees' clusters.
#pragma once
#include "trees/tree_shapes.h"
#include <set>
#include <vector>

namespace zem::test {

using clusters_t = std::set<uint64_t>;

inline uint64_t bit(int t) { return uint64_t{1} << t; }

// Unrooted splits of a set of clusters of the taxa in all, each written as the side without
// the lowest taxon; splits that leave fewer than two taxa on a side are left out.
template <class Groups>
inline std::set<uint64_t> splits_of(const Groups& groups, uint64_t all) {
    uint64_t low = all & (~all + 1);
    std::set<uint64_t> s;
    for (uint64_t g : groups) {
        uint64_t side = g & low ? all & ~g : g;
        if (__builtin_popcountll(side) >= 2 && __builtin_popcountll(all & ~side) >= 2)
            s.insert(side);
    }
    return s;
}

// The non-trivial clusters of a tree (internal nodes below the root), each cut to keep.
inline clusters_t clusters_within(const std::vector<int32_t>& tree, uint64_t keep) {
    std::vector<uint64_t> c = clusters_by_node(tree);
    uint64_t all = c[nt] & keep;
    clusters_t s;
    for (int v = nt + 1; v < tree[nt]; ++v) {
        uint64_t g = c[v] & keep;
        if (__builtin_popcountll(g) >= 2 && g != all) s.insert(g);
    }
    return s;
}

// The canonically numbered tree (nodz entries) of the taxa in present and a compatible set of
// clusters within them.
inline std::vector<int32_t> tree_of(const clusters_t& groups, uint64_t present) {
    std::vector<uint64_t> list(groups.begin(), groups.end());
    std::stable_sort(list.begin(), list.end(), [](uint64_t a, uint64_t b) {
        return __builtin_popcountll(a) < __builtin_popcountll(b);
    });
    int k = static_cast<int>(list.size());
    std::vector<int32_t> tree(static_cast<size_t>(nt + 1 + k), 0);
    auto smallest_above = [&](uint64_t set, int from) {
        for (int j = from; j < k; ++j)
            if ((list[j] & set) == set && list[j] != set) return nt + 1 + j;
        return nt;
    };
    for (int t = 0; t < nt; ++t)
        if (present & bit(t)) tree[t] = smallest_above(bit(t), 0);
    for (int j = 0; j < k; ++j) tree[nt + 1 + j] = smallest_above(list[j], j + 1);
    tree[nt] = nt + 1 + k;
    std::vector<int32_t> out = numbered_by_clusters(tree, true);
    out.resize(static_cast<size_t>(nodz), 0);
    return out;
}

// A tree of the taxa in present: a random binary-or-polytomous shape.
inline clusters_t random_clusters(tree_maker& maker, uint64_t present) {
    std::vector<int32_t> tree = maker.make(0, 25);
    return clusters_within(tree, present);
}

// Related tree: some groups collapsed, some taxa moved next to another taxon or into a group.
inline clusters_t perturb(const clusters_t& base, tree_maker& maker, uint64_t present, int moves) {
    clusters_t s = base;
    for (int m = 0; m < moves; ++m) {
        if (maker.below(3) == 0 && !s.empty()) {
            auto it = s.begin();
            std::advance(it, maker.below(static_cast<int>(s.size())));
            s.erase(it);
            continue;
        }
        int t = maker.below(nt), u = maker.below(nt);
        if (t == u || !(present & bit(t)) || !(present & bit(u))) continue;
        clusters_t next;
        for (uint64_t g : s) {
            uint64_t h = g & ~bit(t);
            if (g & bit(u)) h |= bit(t);
            next.insert(h);
        }
        next.insert(bit(t) | bit(u));
        s.clear();
        for (uint64_t g : next)
            if (__builtin_popcountll(g) >= 2 && g != present) s.insert(g);
    }
    return s;
}

inline clusters_t intersect(const std::vector<clusters_t>& sets) {
    clusters_t out = sets[0];
    for (size_t i = 1; i < sets.size(); ++i) {
        clusters_t keep;
        for (uint64_t g : out)
            if (sets[i].count(g)) keep.insert(g);
        out = keep;
    }
    return out;
}

}  // namespace zem::test
