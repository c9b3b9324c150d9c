// A random binary tree of the active taxa for tests and benchmarks: no test framework here,
// so the benchmarks draw the same trees as the tests from the same seed.
#pragma once
#include "data/data.h"
#include "trees/renumber.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cstdint>
#include <random>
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

}  // namespace zem::test
