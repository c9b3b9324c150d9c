// Character maps and synapomorphies against phangorn (tests/oracle/maps_*.tsv, made by
// tests/oracle/make_maps_oracle.R). Plan: two corpus matrices (morphological and DNA), gaps as
// missing, every character non-additive, active and of weight 1, and three binary trees rooted
// at taxon 0; then
// - after "map" of a tree, every internal node's final set of every character, matched by the
//   taxa below it, holds the states of ancestral.pars (type "MPR");
// - "apo -" lists on each branch exactly the characters whose sets at its two ends share no
//   state;
// - "apo [-" lists under "All trees", for each node of the strict consensus, exactly the
//   characters that change above that group in every tree, and the others that change there
//   in some tree under "Some trees".
#include "data/data.h"
#include "data/symbols.h"
#include "interp/arena.h"
#include "corpus_trees.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace zem;

namespace {

struct maps_case {
    const char* name;
    const char* file;  // under tests/data/corpus
};

const maps_case maps_cases[] = {
    {"mites", "morpho/mites.nex"},
    {"dna", "nexus/dna.nex"},
};

// The states of a cell as sorted lower-case symbols.
std::string maps_cell_symbols(int c, uint32_t cell) {
    char text[64];
    state_symbols(c, cell, text, sizeof text);
    std::string s = text;
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::sort(s.begin(), s.end());
    return s;
}

using char_sets = std::map<std::string, std::set<int>>;  // node (taxa below) -> characters

std::set<int> maps_numbers(const std::string& text) {
    std::set<int> out;
    if (text == ".") return out;
    std::istringstream in(text);
    for (int c; in >> c;) out.insert(c);
    return out;
}

// The characters an "apo" list shows per node, by the taxa below the node in tree; with a
// consensus list, those under "All trees" (some = false) or "Some trees" (some = true).
char_sets maps_listed_changes(const std::string& printed, const int32_t* tree, bool some) {
    std::map<std::string, int> taxon;
    for (int t = 0; t < nt; ++t) taxon[taxname[t]] = t;
    char_sets out;
    std::istringstream in(printed);
    std::string line, node;
    bool in_some = false;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string first, second;
        words >> first >> second;
        if (first == "Node" && second != ":") {
            node = test::taxa_below_key(tree, std::stoi(second));
            out[node];
            in_some = false;
        } else if (second == ":" && taxon.count(first)) {
            node = test::taxa_below_key(tree, taxon[first]);
            out[node];
            in_some = false;
        } else if (first == "All") {
            in_some = false;
        } else if (first == "Some") {
            in_some = true;
        } else if (first == "Char." && in_some == some) {
            out[node].insert(std::stoi(second));
        }
    }
    return out;
}

class MapsOracle : public ::testing::TestWithParam<maps_case> {
protected:
    void SetUp() override { test::init(); }
    void TearDown() override {
        if (datonlytag) wipe_data();
    }
};

TEST_P(MapsOracle, SetsChangesAndCommonChangesAreThoseOfPhangorn) {
    const maps_case& k = GetParam();
    const std::string oracle = test::oracle_repo_dir() + "/tests/oracle/maps_" + k.name;
    std::map<int, std::map<std::string, std::vector<std::string>>> sets;  // tree, node
    std::map<int, char_sets> changes;
    char_sets common;
    std::ifstream tsv(oracle + ".tsv");
    ASSERT_TRUE(tsv) << oracle;
    for (std::string line; std::getline(tsv, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string v; std::getline(fields, v, '\t');) f.push_back(v);
        if (f[0] == "set") {
            std::istringstream in(f[3]);
            for (std::string s; in >> s;) sets[std::stoi(f[1])][f[2]].push_back(s);
        } else if (f[0] == "change") {
            changes[std::stoi(f[1])][f[2]] = maps_numbers(f[3]);
        } else if (f[0] == "common") {
            common[f[1]] = maps_numbers(f[2]);
        }
    }
    std::ifstream tre(oracle + ".tre");
    std::vector<std::string> trees;
    for (std::string t; std::getline(tre, t);) trees.push_back(t);
    ASSERT_EQ(trees.size(), 3u);
    ASSERT_EQ(test::read_corpus_with_trees(k.file, nullptr, trees, "collapse none;"), "");
    bool ok;
    std::string printed;

    for (int i = 0; i < 3; ++i) {
        printed = test::run_commands("map - " + std::to_string(i) + ";", &ok);
        ASSERT_TRUE(ok) << printed;
        const int32_t* tree = mem_tree[i];
        for (int v = nt; v < tree[nt]; ++v) {
            const std::string key = test::taxa_below_key(tree, v);
            ASSERT_TRUE(sets[i].count(key)) << "tree " << i << ": no node above taxa " << key;
            const std::vector<std::string>& want = sets[i][key];
            ASSERT_EQ(want.size(), static_cast<size_t>(nc));
            for (int c = 0; c < nc; ++c)
                EXPECT_EQ(maps_cell_symbols(c, cell_of(c, v)), want[static_cast<size_t>(c)])
                    << "tree " << i << ", char. " << c << ", node above taxa " << key;
        }
        printed = test::run_commands("apo - " + std::to_string(i) + ";", &ok);
        ASSERT_TRUE(ok) << printed;
        EXPECT_EQ(maps_listed_changes(printed, tree, false), changes[i]) << "tree " << i;
    }

    printed = test::run_commands("apo [-; nelsen *;", &ok);
    ASSERT_TRUE(ok && trees_in_mem == 4) << printed;
    const int32_t* cons = mem_tree[3];
    EXPECT_EQ(maps_listed_changes(printed, cons, false), common);
    // Under "Some trees": what changes above the group in one tree or two, not in all three.
    char_sets some;
    for (const auto& [key, chars] : common) {
        std::set<int>& s = some[key];
        for (int i = 0; i < 3; ++i)
            for (int c : changes[i][key])
                if (!chars.count(c)) s.insert(c);
    }
    EXPECT_EQ(maps_listed_changes(printed, cons, true), some);
}

std::string maps_test_name(const ::testing::TestParamInfo<maps_case>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, MapsOracle, ::testing::ValuesIn(maps_cases), maps_test_name);

}  // namespace
