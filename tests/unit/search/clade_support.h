// Trees as sets of clades, for comparing the trees a search keeps with an oracle's: the clades
// of a stored tree rooted on taxon 0, keyed as tests/oracle/oracle_common.R's clade_keys writes
// them, and the folder of the stored oracle values. Holds no test of its own.
#pragma once
#include "test_support.h"
#include "trees/treebuf.h"
#include "data/data.h"
#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zem::test {

using clade_set = std::set<std::string>;

inline std::string search_oracle_dir() { return test::repo_dir() + "/tests/oracle/"; }

// The clades written on one line, separated by blanks.
inline clade_set split_keys(const std::string& text) {
    clade_set out;
    std::istringstream words(text);
    std::string w;
    while (words >> w) out.insert(w);
    return out;
}

// The clades of a stored tree (rooted on taxon 0), of two taxa up to all but two.
inline clade_set clades_of(const int32_t* tree) {
    std::vector<std::vector<int>> below(static_cast<size_t>(nodz));
    for (int t = 0; t < nt; ++t)
        for (int a = tree[t]; a != nt; a = tree[a]) below[static_cast<size_t>(a)].push_back(t);
    clade_set out;
    for (auto& b : below) {
        if (b.size() < 2 || static_cast<int>(b.size()) > nt - 2) continue;
        std::sort(b.begin(), b.end());
        std::string key;
        for (int t : b) key += (key.empty() ? "" : ",") + std::to_string(t);
        out.insert(key);
    }
    return out;
}

// The stored trees as clade sets, in their order.
inline std::vector<clade_set> stored_clade_sets() {
    std::vector<clade_set> out;
    for (int t = 0; t < trees_in_mem; ++t) out.push_back(clades_of(mem_tree[t]));
    return out;
}

}  // namespace zem::test
