// Character complexes. Plan: the links form (links allowing several superordinates) classifies
// by the same names, lists any number of subordinates, checks concordance, and asks the links
// for one condition per subordinate before scanning and rebuilding them, with its own message
// for a character claimed twice; what the conversion keeps in the records (the cost code of
// gain and loss, the former weight and Sankoff flag in the real steps) and gives back; the
// naming rules at their edges (an inner marker needs two characters after it, a base needs no
// separator); the state counts refreshed after a conversion; a search for Sankoff minima that
// an error ends half way leaves trees and activity as they were; a refused "xread +" keeps the
// loaded data; the cumulative probabilities of "xread &".
#include "data/complexes.h"
#include "data/costs.h"
#include "data/data.h"
#include "data/minmax.h"
#include "data/simulate.h"
#include "data/smatrix.h"
#include "links/links.h"
#include "search/mult.h"
#include "search/ratchet.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace zem;

namespace {

// sup_wing with two subordinates, and sup_horn whose name claims sub_horny as well.
const char* const wing_data =
    "xread 6 5 Alpha 0??0?? Beta 100110 Gamma 111111 Delta 110100 Eps 101111;"
    "cnames {0 sup_wing absent present; {1 sub_wing_color red blue; {2 sub_wing_shape disc "
    "square; {3 sup_horn absent present; {4 sub_horny no yes; {5 sub_horn_x_sup_a no yes;;";

class Complexes : public ::testing::Test {
protected:
    void SetUp() override {
        test::init();
        allow_sankoff = 1;
        test::discrete_cells();
    }
    void TearDown() override {
        xlinks_allowed = 0;
        mult_ratchet_iters = 0;
        if (datonlytag) wipe_data();
        user_maxstate = 0;
    }
    // What the commands printed (a refusal ends only its command).
    static std::string commands(const std::string& text) {
        bool ok;
        return test::run_commands(text, &ok);
    }
};

// The (superordinate, subordinate) pairs of the one-definition links "0|1" in force.
std::vector<std::pair<int, int>> name_links() {
    std::vector<std::pair<int, int>> got;
    for (int c = 0; c < nc; ++c) {
        if (!LinkList[c].count) continue;
        const link_def_rec& ld = LinkList[c].defs[0];
        EXPECT_EQ(LinkList[c].count, 1) << c;
        EXPECT_STREQ(ld.cond, "0|1") << c;
        EXPECT_EQ(ld.n_sup, 2) << c;
        EXPECT_EQ(ld.sup[0], ld.sup[1]) << c;
        EXPECT_EQ(ld.allowed, 0u) << c;
        EXPECT_EQ(link_set_get(ld.sup_sets[0]), 1u) << c;
        EXPECT_EQ(link_set_get(ld.sup_sets[1]), 0u) << c;
        got.emplace_back(ld.sup[0], c);
    }
    return got;
}

TEST_F(Complexes, LinksFormAsksOneConditionPerSubordinate) {
    commands("xlinks=2;");
    commands(wing_data);
    std::string out = commands("smatrix &;");
    EXPECT_NE(out.find("Converted character names into 2 composite characters (=complexes)\nYou "
                       "can save these links in the standard format with \"vlinks*\"\n"),
              std::string::npos)
        << out;
    // sub_horn_x_sup_a is a plain subordinate: "_sup_" with one character after it does not
    // count, and sup_horn claims sub_horny (no separator needed after the base).
    std::vector<std::pair<int, int>> want = {{0, 1}, {0, 2}, {3, 4}, {3, 5}};
    EXPECT_EQ(name_links(), want);
    EXPECT_EQ(inappnucs, 2);
    // Nothing is recoded and no character made inactive.
    for (int c = 0; c < nc; ++c) EXPECT_TRUE(charcodes[c].active) << c;
    EXPECT_FALSE(charcodes[0].sankoff);
}

TEST_F(Complexes, LinksFormHasNoLimitOfFiveButRefusesTwoSuperordinates) {
    commands("xlinks=2;");
    commands("xread 7 4 A 0?????? B 1010101 C 1101010 D 1111111;"
             "cnames {0 sup_x absent present; {1 sub_x_a n y; {2 sub_x_b n y; {3 sub_x_c n y;"
             "{4 sub_x_d n y; {5 sub_x_e n y; {6 sub_x_f n y;;");
    commands("smatrix &;");
    EXPECT_EQ(name_links().size(), 6u);
    commands("cnames + 6 sup_x_e absent present;");
    std::string out = commands("smatrix &;");
    EXPECT_NE(out.find("\nWith name-based dependences, a character (e.g. 5 sub_x_e) can depend at "
                       "most \non a character; it cannot depend on both 0 (sup_x) and 6 "
                       "(sup_x_e)\nPlease fix character names... "),
              std::string::npos)
        << out;
    out = commands("cnames + 6 other n y; cnames + 1 sub_x_a/b n y; smatrix &;");
    EXPECT_NE(out.find("can't contain slahes"), std::string::npos) << out;
}

TEST_F(Complexes, RecordsKeepCostCodeAndFormerWeight) {
    commands(wing_data);
    // A weight of 2 and subordinates of weight 3: the weight moves into the costs.
    commands("ccode /2 0; ccode /3 1 2; ccode ( 3; costs 3 = 0>1 3 1>0 3; smatrix &;");
    const char_code_rec& wing = charcodes[0];
    EXPECT_EQ(wing.real_steps, 4.0);  // 2 x 2 + the former Sankoff flag 0
    EXPECT_EQ(wing.cont_min, 1.0);    // gain 1, loss 1
    EXPECT_EQ(wing.weight, 1u);
    EXPECT_EQ(cost_of(0, 0, 1), 2 + 3 + 3);
    EXPECT_EQ(cost_of(0, 1, 0), 2);
    const char_code_rec& horn = charcodes[3];
    EXPECT_EQ(horn.cont_min, 3 + 3 * 1024.0);
    EXPECT_EQ(horn.real_steps, 1.0);
    EXPECT_FALSE(charcodes[1].active || charcodes[2].active || charcodes[4].active);
    commands("smatrix |;");
    EXPECT_EQ(charcodes[0].weight, 2u);
    EXPECT_FALSE(charcodes[0].sankoff);
    EXPECT_EQ(charcodes[0].cont_min, -1.0);
    EXPECT_EQ(cost_of(3, 0, 1), 3);
    EXPECT_EQ(cost_of(3, 1, 0), 3);
    EXPECT_TRUE(charcodes[1].active && charcodes[2].active && charcodes[4].active);
}

TEST_F(Complexes, RefreshedStateCountsDropTheNameAfterTheLastStatePresent) {
    commands("xread 2 4 A 00 B 11 C 01 D 10; cnames {0 c0 a b c; {1 c1 x y;;");
    charcodes[1].active = 0;
    refresh_state_counts(1);
    EXPECT_EQ(charcodes[1].num_states, 2u);
    EXPECT_STREQ(statenames[0][2], "c");  // active: left alone
    refresh_state_counts(0);
    EXPECT_EQ(statenames[0][2], nullptr);
    EXPECT_STREQ(statenames[0][1], "b");
}

TEST_F(Complexes, SearchEndedByAnErrorLeavesTreesAndActivity) {
    commands(wing_data);
    commands("smatrix &; rseed 1; randtrees 3;");
    std::vector<std::vector<int32_t>> trees;
    for (int t = 0; t < trees_in_mem; ++t) trees.emplace_back(mem_tree[t], mem_tree[t] + nodz);
    std::vector<uint8_t> active;
    for (int c = 0; c < nc; ++c) active.push_back(charcodes[c].active);
    // A ratchet with every kind of cycle off refuses inside the first search.
    mult_ratchet_iters = 1;
    const int up = ratupfact, down = ratdnfact, equals = ratequals;
    ratupfact = ratdnfact = ratequals = 0;
    std::string out = commands("usminmax !;");
    ratupfact = up;
    ratdnfact = down;
    ratequals = equals;
    mult_ratchet_iters = 0;
    EXPECT_NE(out.find("Ratchet must do at least one of equals, up, or down"), std::string::npos)
        << out;
    ASSERT_EQ(trees_in_mem, 3);
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(std::vector<int32_t>(mem_tree[t], mem_tree[t] + nodz), trees[t]) << t;
    for (int c = 0; c < nc; ++c) EXPECT_EQ(charcodes[c].active, active[c]) << c;
    for (int t = 0; t < nt; ++t) EXPECT_TRUE(taxact[t]) << t;
}

TEST_F(Complexes, RefusedTreeMatrixKeepsTheLoadedData) {
    commands("xread 3 5 A 000 B 011 C 101 D 110 E 111; tread (0 (1 (2 3)));");
    for (const char* line : {"xread + 0 50 4 0;", "xread + 0 50 4 40;", "xread + 0 ;",
                             "xread + ! 4 2;", "xread + 0 50 ;"}) {
        std::string out = commands(line);
        EXPECT_EQ(out.find("Matrix ("), std::string::npos) << out;
        EXPECT_TRUE(datatag) << line;
        EXPECT_EQ(nc, 3) << line;
        EXPECT_STREQ(taxname[0], "A") << line;
        EXPECT_EQ(cell_at(4, 2), 2u) << line;
    }
}

TEST_F(Complexes, ExponentialCumulativeProbabilities) {
    double one[1];
    exp_state_cumprobs(one, 1, 0.05);
    EXPECT_DOUBLE_EQ(one[0], 30000.0);
    double two[2];
    exp_state_cumprobs(two, 2, 0.05);
    EXPECT_NEAR(two[0], 30000.0 / (1 + std::exp(-0.05)), 1e-9);
    EXPECT_DOUBLE_EQ(two[1], 30000.0);
}

}  // namespace
