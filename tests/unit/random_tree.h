// Random trees for tests and benchmarks: a binary tree of the active taxa, and the text of a
// tree of taxa t0 .. t(n-1). No test framework here, so the benchmarks draw the same trees as
// the tests from the same seed.
#pragma once
#include "data/data.h"
#include "trees/renumber.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace zem::test {

// The active taxa in the data set's numbering, the outgroup one of the root's two children,
// internal nodes numbered canonically.
inline std::vector<int32_t> random_binary_tree(std::mt19937& rng) {
    std::vector<int32_t> t(static_cast<size_t>(nodz), 0);
    std::vector<int> taxa;
    for (int i = 0; i < nt; ++i)
        if (taxact[i] > 0 && i != outgroup) taxa.push_back(i);
    std::shuffle(taxa.begin(), taxa.end(), rng);
    t[outgroup] = nt;
    t[taxa[0]] = nt;
    // Nodes of the ingroup so far: a new taxon goes on the branch below any of them.
    std::vector<int> placed{taxa[0]};
    int next = nt + 1;
    for (size_t i = 1; i < taxa.size(); ++i) {
        int v = placed[std::uniform_int_distribution<size_t>(0, placed.size() - 1)(rng)];
        int u = next++;
        t[u] = t[v];
        t[v] = u;
        t[taxa[i]] = u;
        placed.push_back(u);
        placed.push_back(taxa[i]);
    }
    t[nt] = next;
    canonical_renumber(t.data());
    return t;
}

// A random tree of the taxa t0 .. t(n-1) in parenthetical notation; polytomies when asked.
inline std::string random_tree_text(std::mt19937& rng, int n, bool polytomies) {
    std::vector<int> taxa(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) taxa[static_cast<size_t>(i)] = i;
    std::shuffle(taxa.begin(), taxa.end(), rng);
    std::function<std::string(size_t, size_t)> group = [&](size_t lo, size_t hi) -> std::string {
        if (hi - lo == 1) return "t" + std::to_string(taxa[lo]);
        size_t parts = polytomies && hi - lo >= 3 && rng() % 3 == 0 ? 3 : 2;
        std::vector<size_t> cuts{lo};
        for (size_t k = 1; k < parts; ++k)
            cuts.push_back(
                std::uniform_int_distribution<size_t>(cuts.back() + 1, hi - (parts - k))(rng));
        cuts.push_back(hi);
        std::string s = "(";
        for (size_t k = 0; k + 1 < cuts.size(); ++k)
            s += (k ? " " : "") + group(cuts[k], cuts[k + 1]);
        return s + ")";
    };
    return group(0, taxa.size());
}

}  // namespace zem::test
