// Trees for the tree-layer tests: a data set of nt taxa with the working arrays, trees written
// as nested parentheses of taxon numbers, a fixed-seed generator of random trees (absent taxa,
// polytomies, shuffled internal numbers), and brute-force clusters and canonical numberings
// computed from the clusters alone, independently of the routines under test.
#pragma once
#include "data/data.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace zem::test {

// Sets nt and nodz and points the working arrays at vectors of their own.
class tree_data {
public:
    explicit tree_data(int taxa) {
        init();
        resize(taxa);
    }
    ~tree_data() {
        nt = nodz = 0;
        lef = rig = anx = sis = nodfork = nodlist = waglist = htulist = ladd = issupp = nullptr;
    }
    void resize(int taxa) {
        nt = taxa;
        nodz = 2 * taxa - 1;
        for (auto* v : {&lef_, &rig_, &anx_, &sis_, &nodfork_, &nodlist_, &waglist_, &htulist_,
                        &ladd_, &issupp_})
            v->assign(static_cast<size_t>(nodz) + 1, 0);
        lef = lef_.data();
        rig = rig_.data();
        anx = anx_.data();
        sis = sis_.data();
        nodfork = nodfork_.data();
        nodlist = nodlist_.data();
        waglist = waglist_.data();
        htulist = htulist_.data();
        ladd = ladd_.data();
        issupp = issupp_.data();
    }

private:
    std::vector<int32_t> lef_, rig_, anx_, sis_, nodfork_, nodlist_, waglist_, htulist_, ladd_,
        issupp_;
};

// "((0 2)(1 3))" as a tree of n terminals and `nodes` entries: the outer parentheses are the
// root n; inner groups take the numbers of order (or n+1, n+2, ... in the order their closing
// parentheses are met); taxa not named are absent. Entries beyond the node count are filled
// with fill.
inline std::vector<int32_t> parse_tree_of(const std::string& text, int n, int nodes,
                                          std::vector<int> order = {}, int fill = 0) {
    std::vector<int32_t> tree(static_cast<size_t>(nodes), fill);
    for (int t = 0; t < n; ++t) tree[t] = 0;
    std::vector<std::vector<int>> open;
    int groups = 0;
    size_t i = 0;
    auto number = [&](int k) { return k < static_cast<int>(order.size()) ? order[k] : n + 1 + k; };
    while (i < text.size()) {
        char c = text[i];
        if (c == '(') {
            open.emplace_back();
            ++i;
        } else if (c == ')') {
            std::vector<int> members = open.back();
            open.pop_back();
            int node = open.empty() ? n : number(groups++);
            for (int m : members) tree[m] = node;
            if (!open.empty()) open.back().push_back(node);
            ++i;
        } else if (c >= '0' && c <= '9') {
            int v = 0;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9')
                v = 10 * v + (text[i++] - '0');
            open.back().push_back(v);
        } else {
            ++i;
        }
    }
    tree[n] = n + 1 + groups;
    return tree;
}

// The same over the data set's taxa (root nt, nodz entries).
inline std::vector<int32_t> parse_tree(const std::string& text, std::vector<int> order = {},
                                       int fill = 0) {
    return parse_tree_of(text, nt, nodz, order, fill);
}

inline std::vector<int32_t> used(const std::vector<int32_t>& tree) {
    return std::vector<int32_t>(tree.begin(), tree.begin() + tree[nt]);
}

// Taxa below each node in use (nt up to 64), or 0 for nodes no present taxon reaches.
inline std::vector<uint64_t> clusters_by_node(const std::vector<int32_t>& tree) {
    std::vector<uint64_t> c(static_cast<size_t>(tree[nt]), 0);
    for (int t = 0; t < nt; ++t) {
        if (tree[t] == 0) continue;
        c[t] |= uint64_t{1} << t;
        for (int a = tree[t];; a = tree[a]) {
            c[a] |= uint64_t{1} << t;
            if (a == nt) break;
        }
    }
    return c;
}

// The clusters of the internal nodes, root included.
inline std::multiset<uint64_t> clusters(const std::vector<int32_t>& tree) {
    std::vector<uint64_t> c = clusters_by_node(tree);
    return std::multiset<uint64_t>(c.begin() + nt, c.end());
}

// The splits of the tree taken unrooted: every branch's cluster, written as the side without
// the lowest present taxon; trivial splits (one taxon or all) left out.
inline std::set<uint64_t> unrooted_splits(const std::vector<int32_t>& tree) {
    std::vector<uint64_t> c = clusters_by_node(tree);
    uint64_t all = c[nt];
    uint64_t low = all & (~all + 1);
    std::set<uint64_t> s;
    for (int v = nt + 1; v < tree[nt]; ++v) {
        uint64_t side = c[v] & low ? all & ~c[v] : c[v];
        if (__builtin_popcountll(side) >= 2 && __builtin_popcountll(all & ~side) >= 2)
            s.insert(side);
    }
    return s;
}

// The vector whose internal nodes are numbered by key order: canonical numbering takes the
// nodes by lowest taxon below, smaller clusters first (the climb from that taxon); the drawing
// order by highest taxon, from the last taxon down, smaller clusters first.
inline std::vector<int32_t> numbered_by_clusters(const std::vector<int32_t>& tree, bool canonical) {
    std::vector<uint64_t> c = clusters_by_node(tree);
    std::vector<int> inner;
    for (int v = nt + 1; v < tree[nt]; ++v)
        if (c[v]) inner.push_back(v);
    auto key = [&](int v) {
        int low = __builtin_ctzll(c[v]), high = 63 - __builtin_clzll(c[v]);
        return std::make_pair(canonical ? low : -high, __builtin_popcountll(c[v]));
    };
    std::stable_sort(inner.begin(), inner.end(), [&](int a, int b) { return key(a) < key(b); });
    std::vector<int> map(static_cast<size_t>(tree[nt]), -1);
    for (int i = 0; i <= nt; ++i) map[i] = i;
    for (size_t k = 0; k < inner.size(); ++k) map[inner[k]] = nt + 1 + static_cast<int>(k);
    std::vector<int32_t> out(static_cast<size_t>(nt + 1 + inner.size()), 0);
    for (int i = 0; i < tree[nt]; ++i)
        if (i != nt && map[i] >= 0) out[map[i]] = map[tree[i]];
    out[nt] = static_cast<int32_t>(out.size());
    return out;
}

// Random trees: some taxa absent, joins of two or three subtrees (so polytomies), internal
// numbers shuffled; entries beyond the node count hold junk.
class tree_maker {
public:
    explicit tree_maker(uint32_t seed) : rng_(seed) {}
    int below(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
    std::vector<int32_t> make(int absent_percent = 10, int polytomy_percent = 20) {
        std::vector<int> parts;
        for (int t = 0; t < nt; ++t)
            if (below(100) >= absent_percent) parts.push_back(t);
        while (parts.size() < 2) {
            int t = below(nt);
            if (std::find(parts.begin(), parts.end(), t) == parts.end()) parts.push_back(t);
        }
        std::vector<std::pair<int, int>> links;  // child, join index (-1 the root)
        int joins = 0;
        while (parts.size() > 3 || (parts.size() == 3 && below(100) >= polytomy_percent)) {
            int k = parts.size() > 3 && below(100) < polytomy_percent ? 3 : 2;
            for (int j = 0; j < k; ++j) {
                int p = below(static_cast<int>(parts.size()));
                links.emplace_back(parts[p], joins);
                parts.erase(parts.begin() + p);
            }
            parts.push_back(-2 - joins++);
        }
        for (int p : parts) links.emplace_back(p, -1);
        std::vector<int> numbers(joins);
        for (int j = 0; j < joins; ++j) numbers[j] = nt + 1 + j;
        for (int j = joins - 1; j > 0; --j) std::swap(numbers[j], numbers[below(j + 1)]);
        std::vector<int32_t> tree(static_cast<size_t>(nodz));
        for (auto& v : tree) v = 1000 + below(1000);
        for (int t = 0; t < nt; ++t) tree[t] = 0;
        auto node = [&](int p) { return p >= 0 ? p : numbers[-2 - p]; };
        for (auto [child, join] : links) tree[node(child)] = join < 0 ? nt : numbers[join];
        tree[nt] = nt + 1 + joins;
        return tree;
    }

private:
    std::mt19937 rng_;
};

// Runs fn in a recovery frame with background mode off (so an error unwinds instead of
// ending the process); returns what the log received, or "no error".
template <class F> std::string error_of(F fn) {
    static F* held;
    held = &fn;
    int keep_bground = inbground;
    unsigned char keep_warning = warning;
    inbground = 0;
    warning = 0;
    std::fflush(stderr);
    int screen = dup(2);
    FILE* null = std::fopen("/dev/null", "w");
    dup2(fileno(null), 2);
    std::fclose(null);
    std::string text;
    int done;
    {
        capture out;
        done = framed_call([](void*) { (*held)(); }, nullptr);
        text = out.text();
    }
    std::fflush(stderr);
    dup2(screen, 2);
    close(screen);
    inbground = keep_bground;
    warning = keep_warning;
    return done ? "no error" : text;
}

}  // namespace zem::test
