// Searches under constraints against phangorn: on two 8-taxon matrices every tree "mult" and
// "bbreak" keep under a positive group, a negative group, a constraint tree and a constraint
// tree with a floating taxon is one of the optimal trees of those that keep it, and together
// they are all of them (tests/oracle/make_constraint_search_oracle.R); "ienum" finds exactly
// them, the floating taxon of the tree constraint given as positive groups ("force /"). The
// same holds with selected addition sequences, and for move-limited swapping with a limit
// beyond the tree; with a limit of 2 (TBR and SPR moves) every tree kept still keeps the
// constraint. Swapping (SPR, TBR, both with a limit beyond the tree, TBR with the intersection
// filter, and TBR in the pre-arranged clipping order) from trees that keep a tree constraint,
// with or without floating taxa, ends where no SPR neighbour that keeps it is shorter (the
// neighbours built on the ancestor vector, scored by full optimization). Two small matrices start
// where the one shorter tree needs a move that a floating taxon allows: a clip inside a group whose
// floating taxon stands between it and the rest must be offered the group's own branches, and a
// subtree whose parent, sister and children are fixed may still move onto the branches of floating
// taxa that its grandparent adds.
#include "clade_support.h"
#include "mult_support.h"
#include "tree_moves.h"
#include "search/swappers.h"
#include "search/wagner.h"
#include <algorithm>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace zem::test {
namespace {

struct oracle_case {
    int optimum = -1;
    std::set<clade_set> trees;
};

// matrix -> case -> optimum and optimal trees.
std::map<std::string, std::map<std::string, oracle_case>> read_constraint_oracle() {
    std::ifstream in(search_oracle_dir() + "constraint_search.tsv");
    EXPECT_TRUE(in);
    std::map<std::string, std::map<std::string, oracle_case>> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream cols(line);
        std::string kind, matrix, name;
        std::getline(cols, kind, '\t');
        std::getline(cols, matrix, '\t');
        std::getline(cols, name, '\t');
        std::string rest;
        std::getline(cols, rest);
        if (kind == "case")
            out[matrix][name].optimum = std::atoi(rest.c_str());
        else
            out[matrix][name].trees.insert(split_keys(rest));
    }
    return out;
}

// Runs body(want, setup) for every case of the oracle, setup being the commands that read the
// matrix and put the case's constraints in force; the floating taxon 6 of the "float" case is
// given by float_definition.
const std::map<std::string, std::string> constraint_definitions = {
    {"pos", "force +[2 4];"},
    {"neg", "force -[3 4];"},
    {"tree", "force = (0 (1 7) (2 3 4 5 6));"},
    {"float", "force == (0 (1 7) (2 3 4 5));"},
};

template <class F> void for_each_constraint_case(const char* float_definition, F body) {
    auto oracle = read_constraint_oracle();
    ASSERT_EQ(oracle.size(), 2u);
    std::map<std::string, std::string> definitions = constraint_definitions;
    definitions["float"] = float_definition;
    for (auto& [matrix, cases] : oracle) {
        for (auto& [name, want] : cases) {
            SCOPED_TRACE(matrix + " " + name);
            ASSERT_TRUE(definitions.count(name));
            body(want, "proc " + search_oracle_dir() + "bremer_" + matrix +
                           ".dat; hold 1000; collapse none; " + definitions.at(name) +
                           " constrain =;");
            run_searches("constrain -;");
        }
    }
}

class ConstrainedSearchOracle : public MultBase {
protected:
    void TearDown() override {
        selected_addseqs = use_minimum_addseq = 0;
        tbr_distlim = 0;
        run_searches("constrain -; bbreak: tbr mulpars;");
        MultBase::TearDown();
    }
};

// Whether a tree (its clades) keeps the constraint of the case, checked on its groups.
bool keeps_constraint(const std::string& name, const clade_set& c) {
    auto has = [&c](const char* key) { return c.count(key) > 0; };
    if (name == "pos") return has("2,4");
    if (name == "neg") return !has("3,4");
    if (name == "tree") return has("1,7") && has("2,3,4,5,6");
    return (has("1,7") || has("1,6,7")) && (has("2,3,4,5") || has("2,3,4,5,6"));
}

// A group of four with the floating taxon 3 between it and the rest: the start tree
// (0 (1 (2 (3 ((4 5) (6 7)))))) is 16 steps, the shortest constrained tree 10, and moving 6
// onto 4 inside the group saves 3.
const char* const floater_above_group =
    "xread\n10 8\nO 0000000000\nP 0000000000\nQ 1100000000\nF 1100000000\n"
    "A 1111111000\nB 1111000111\nC 1111111000\nD 1111000111\n;";

// Groups (2 3) and (2 3 4 5) with the floating taxa 6, 7 and 8. In the start tree
// (0 (1 ((7 8) (((2 (6 3)) 4) 5)))) the subtree ((2 (6 3)) 4) has a fixed parent, sister and
// children, but its grandparent adds only floating taxa: moving it onto the branch of 7 is the
// one move that shortens the tree (15 steps to 14).
const char* const pinned_but_for_floaters =
    "xread\n6 9\nO 111000\nP 101010\nC 001110\nD 100010\nE 000111\nG 111010\n"
    "F 101100\nFa 111111\nFb 110001\n;";

// Whether the tree (its clades) holds every group, each with any of the floating taxa beside.
bool keeps_groups(const clade_set& clades, const std::vector<std::set<int>>& groups,
                  const std::set<int>& floating) {
    for (const std::set<int>& g : groups) {
        bool found = false;
        for (const std::string& key : clades) {
            std::set<int> members;
            std::istringstream in(key);
            for (std::string t; std::getline(in, t, ',');) members.insert(std::stoi(t));
            bool others_float = true;
            for (int t : members) others_float = others_float && (g.count(t) || floating.count(t));
            found =
                others_float && std::includes(members.begin(), members.end(), g.begin(), g.end());
            if (found) break;
        }
        if (!found) return false;
    }
    return true;
}

std::set<clade_set> kept_clades() {
    auto got = stored_clade_sets();
    return std::set<clade_set>(got.begin(), got.end());
}

TEST_F(ConstrainedSearchOracle, MultAndBbreakKeepExactlyTheConstrainedOptima) {
    for_each_constraint_case(
        "force == (0 (1 7) (2 3 4 5));", [](const oracle_case& want, const std::string& setup) {
            std::string out = run_searches(setup + " rseed 3; mult = rep 10 hold 50;");
            EXPECT_EQ(printed_best(out, "Best score (TBR)"), want.optimum) << out;
            for (const char* then : {"mult", "bbreak"}) {
                std::set<clade_set> got;
                for (int t = 0; t < trees_in_mem; ++t) got.insert(clades_of(mem_tree[t]));
                for (const clade_set& g : got) EXPECT_TRUE(want.trees.count(g)) << then;
                EXPECT_EQ(got, want.trees) << then;
                if (std::string(then) == "mult") {
                    out = run_searches("bbreak;");
                    EXPECT_EQ(printed_best(out, "Best score (TBR)"), want.optimum) << out;
                }
            }
        });
}

// The floating taxon of the tree constraint as positive groups.
TEST_F(ConstrainedSearchOracle, ImplicitEnumerationFindsExactlyTheConstrainedOptima) {
    for_each_constraint_case("force / (0 (1 7) (2 3 4 5));", [](const oracle_case& want,
                                                                const std::string& setup) {
        const std::string out = run_searches(setup + " ienum;");
        EXPECT_NE(out.find("Constraints enforced during search."), std::string::npos);
        const std::string summary = "Implicit enumeration, " + std::to_string(want.trees.size()) +
                                    " trees found, score " + std::to_string(want.optimum) + ".";
        EXPECT_NE(out.find(summary), std::string::npos) << out;
        const auto got = stored_clade_sets();
        EXPECT_EQ(std::set<clade_set>(got.begin(), got.end()), want.trees);
        EXPECT_EQ(got.size(), want.trees.size());
    });
}

TEST_F(ConstrainedSearchOracle, SelectedSequencesAndLimitedSwapsKeepTheConstraints) {
    auto oracle = read_constraint_oracle();
    ASSERT_EQ(oracle.size(), 2u);
    for (auto& [matrix, cases] : oracle) {
        for (auto& [name, want] : cases) {
            SCOPED_TRACE(matrix + " " + name);
            const std::string start = "proc " + search_oracle_dir() + "bremer_" + matrix +
                                      ".dat; hold 1000; collapse none; " +
                                      constraint_definitions.at(name) + " constrain =; rseed 3; ";
            // Selected sequences (largest difference, closest taxa first), then TBR.
            for (const char* seqs : {"sas 3", "cas 2"}) {
                SCOPED_TRACE(seqs);
                std::string out = run_searches(start + "mult = rep 6 hold 50 tbr " + seqs + ";");
                EXPECT_EQ(printed_best(out, "Best score (TBR)"), want.optimum) << out;
                for (const clade_set& g : kept_clades()) EXPECT_TRUE(want.trees.count(g));
                run_searches("constrain -; mult: ras;");
            }
            // Limited moves from Wagner trees: a limit of 2 keeps the constraint; one beyond
            // the tree finds exactly the constrained optima.
            for (const char* moves : {"tbr", "spr"}) {
                SCOPED_TRACE(moves);
                run_searches(start + "mult = rep 5 hold 10 wagner;");
                run_searches(std::string("bbreak = ") + moves + " limit 2;");
                ASSERT_GE(trees_in_mem, 1);
                for (const clade_set& g : kept_clades()) EXPECT_TRUE(keeps_constraint(name, g));
                std::string out = run_searches("bbreak = tbr limit 30;");
                EXPECT_EQ(printed_best(out, "Best score (TBR)"), want.optimum) << out;
                for (const clade_set& g : kept_clades()) EXPECT_TRUE(want.trees.count(g));
                run_searches("constrain -; bbreak: nolimit; keep 0; mult: tbr;");
            }
        }
    }
}

TEST_F(ConstrainedSearchOracle, SwapsEndWhereNoConstrainedSprMoveIsShorter) {
    struct matrix_and_constraint {
        std::string read, force;
        std::function<bool(const clade_set&)> keeps;
        std::string start;  // the start tree; none: eight trees drawn among those that keep it
    };
    std::vector<matrix_and_constraint> cases;
    for (const char* m : {"asher8", "primates8"}) {
        const std::string read = "proc " + search_oracle_dir() + "bremer_" + m + ".dat";
        for (const char* name : {"tree", "float"})
            cases.push_back({read, constraint_definitions.at(name),
                             [name](const clade_set& c) { return keeps_constraint(name, c); }, ""});
    }
    cases.push_back({floater_above_group, "force == (0 1 2 (4 5 6 7));",
                     [](const clade_set& c) {
                         return keeps_groups(c, {{4, 5, 6, 7}}, {3});
                     },
                     "tread (0 (1 (2 (3 ((4 5)(6 7))))));"});
    cases.push_back({pinned_but_for_floaters, "force == (0 (1 ((2 3) 4 5)));",
                     [](const clade_set& c) {
                         return keeps_groups(c, {{2, 3}, {2, 3, 4, 5}}, {6, 7, 8});
                     },
                     "tread (0 (1 ((7 8) (((2 (6 3)) 4) 5))));"});
    std::mt19937 rng(17);
    for (const matrix_and_constraint& k : cases) {
        SCOPED_TRACE(k.read.substr(0, 40) + " " + k.force);
        run_searches(k.read + "; hold 100; collapse none; " + k.force + " constrain =;");
        std::vector<tree_vec> drawn;
        if (k.start.empty()) {
            for (const tree_vec& t : all_binary_trees())
                if (k.keeps(clades_of(t.data()))) drawn.push_back(t);
            ASSERT_GE(drawn.size(), 8u);
            std::shuffle(drawn.begin(), drawn.end(), rng);
            drawn.resize(8);
        }
        for (const char* swap :
             {"spr", "spr limit 30", "tbr limit 30", "tbr", "tbr preproc", "tbr inters"}) {
            SCOPED_TRACE(swap);
            run_searches("keep 0;" + k.start);
            for (const tree_vec& t : drawn)
                std::copy(t.begin(), t.end(), mem_tree[add_tree_slot(nullptr, 0)]);
            ASSERT_TRUE(k.keeps(clades_of(mem_tree[0])));
            run_searches(std::string("bbreak: ") + swap + "; bbreak = nomulpars;");
            ASSERT_GE(trees_in_mem, 1);
            std::vector<tree_vec> ends = kept_trees();
            const std::vector<double> score = full_scores(ends);
            for (size_t i = 0; i < ends.size(); ++i) {
                ASSERT_TRUE(k.keeps(clades_of(ends[i].data()))) << "tree " << i;
                std::vector<tree_vec> legal;
                for (tree_vec& n : spr_neighbours(ends[i], nt))
                    if (k.keeps(clades_of(n.data()))) legal.push_back(std::move(n));
                for (double s : full_scores(legal)) ASSERT_GE(s, score[i]) << "tree " << i;
            }
            run_searches("bbreak: nolimit nopreproc nointers;");
        }
        run_searches("constrain -;");
    }
}

}  // namespace
}  // namespace zem::test
