// Scoring random trees both ways: a matrix of tests/oracle read under a weighting scheme, random
// binary trees of the active taxa rooted on the outgroup, their scores by full optimization
// on the unpacked data, then the data packed as a search packs them and the same trees,
// renumbered into packed numbering, scored by tree_score.
#pragma once
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "engine/search_trees.h"
#include "fullopt_support.h"
#include "random_tree.h"
#include "test_support.h"
#include "trees/renumber.h"
#include "weights/fit_tables.h"
#include <random>
#include <string>
#include <vector>

namespace zem::test {

// The repository's top folder, from where this file lies in it.
inline std::string packed_score_source_dir() { return test::repo_dir(); }

enum class weighting {
    equal,       // every character of weight 1
    classes,     // a few distinct weights: weight classes
    individual,  // many distinct weights: the packer falls back to individual weights
    implied,     // implied weighting with the concavity given
};

class PackedScoreBase : public FullOptBase {
protected:
    void SetUp() override {
        FullOptBase::SetUp();
        user_wants_ands = 0;
        use_alt_bit_searches = 0;
        mem_slack_for_sectors = 0;
        outgroup = 0;
    }
    void TearDown() override {
        release_packing();
        FullOptBase::TearDown();
        // The packing's counts outlive the data: scores of continuous characters must not be
        // printed with decimals in the tests that follow.
        num_cont = true_num_cont = 0;
    }

    // Reads tests/oracle/fullopt_<name>.dat under implied weighting with concavity k (k 0:
    // linear weights); "" when it was read, else what it printed.
    static std::string read_oracle(const std::string& name, double k = 0) {
        dovodu = k > 0;
        konk = k > 0 ? k : 3.0;
        bool ok;
        std::string base = packed_score_source_dir() + "/tests/oracle/fullopt_" + name;
        std::string printed = run_commands("proc " + base + ".dat;", &ok);
        if (!ok || !datonlytag) return printed.empty() ? "not read" : printed;
        return "";
    }

    // Weights of every character by the scheme (implied weighting keeps the file's weights).
    static void set_weights(weighting w) {
        for (int c = 0; c < nc; ++c) {
            uint32_t& weight = charcodes[c].weight;
            switch (w) {
            case weighting::equal:
                weight = 1;
                break;
            case weighting::classes:
                weight = c % 4 == 3 ? 2 : 1;
                break;
            case weighting::individual:
                weight = 1 + static_cast<uint32_t>(c % 29);
                break;
            case weighting::implied:
                break;
            }
        }
        changed();
    }

    // A random binary tree of the active taxa, the outgroup one of the root's two children.
    static tree_vec random_tree(std::mt19937& rng) { return random_binary_tree(rng); }

    // The scores of full optimization (set up afresh for the settings in force).
    static std::vector<double> full_scores(std::vector<tree_vec>& trees) {
        prepare();
        std::vector<double> s;
        for (tree_vec& t : trees) s.push_back(full_tree_score(t.data()));
        return s;
    }

    // Packs the data as a search does (under the search lock); "" or the error message.
    static std::string pack_for_search() {
        std::string m = failure([] {
            ram_unlock(&opttag);
            pack_data(0, 1);
            ram_lock(&schtag);
        });
        while (!m.empty() && m.back() == ' ') m.pop_back();
        return m;
    }
    static void release_packing() {
        if (ram_tag_holds_lock(&schtag)) ram_unlock(&schtag);
        engine_tree = nullptr;
    }

    // A tree of the data set's numbering in packed numbering.
    static tree_vec packed(const tree_vec& t) {
        tree_vec p = t;
        pack_one_tree(p.data());
        return p;
    }
};

}  // namespace zem::test
