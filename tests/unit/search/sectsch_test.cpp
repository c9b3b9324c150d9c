// "sectsch" on real matrices with the sector checks on (every accepted sector's kept score equals
// a full rescore of the whole tree; under implied weights every rejected sector leaves each
// counter as it was): equal and implied weights, Sankoff and continuous characters, small sectors with and without fusing, drifted and combined
// large sectors, equal subtrees accepted, sectors built in place. Every stored tree scores by full optimization what the
// command reports; on matrices with known exact lengths no report is below them; a seed gives
// the same trees twice.
#include "clade_support.h"
#include "search/mult_support.h"
#include "search/sector_maps.h"
#include "search/sector_search.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

using namespace zem;
using test::tree_vec;

namespace {

class Sectsch : public test::MultBase {
protected:
    void SetUp() override {
        MultBase::SetUp();
        sector_debug_checks = 1;
    }
    void TearDown() override {
        sector_debug_checks = 0;
        test::run_searches("sectsch: xbuffer noequals fuse 0 starts 3 godrift 75 nogocomb drift 6 "
                           "combstarts 4 global 2 dglobal 10 moveon 0 increase 75 rounds 3;");
        ss_type = 1;
        ssminfork = 10;
        ssmaxfork = 1000;
        serial_xss_chunkbeg = 8;
        serial_xss_chunkend = 12;
        serial_xss_numrounds = 2;
        serial_xss_tbr_freq = 4;
        serial_xss_use_even_sizes = 0;
        xss_addroot = 0;
        MultBase::TearDown();
    }
    // The best score of the closing line of any kind of sector ("Sectorial search (XSS), ...").
    // "sectsch" with options: the private-buffer switch (which "=" refuses to change) is set
    // with ":" first.
    static std::string sectsch_with(const std::string& options) {
        std::string rest = options, buffer = "sectsch: xbuffer; ";
        for (const char* word : {"noxbuffer ", "xbuffer "}) {
            const size_t at = rest.find(word);
            if (at == std::string::npos) continue;
            if (word[0] == 'n') buffer = "sectsch: noxbuffer; ";
            rest.erase(at, std::strlen(word));
            break;
        }
        return buffer + "sectsch = " + rest + ";";
    }
    static double reported(const std::string& out) {
        const std::string label = "SS), best score: ";
        const size_t at = out.find(label);
        if (at == std::string::npos || out.find("Sectorial search (") == std::string::npos)
            return -1;
        return std::atof(out.c_str() + at + label.size());
    }
    // "sectsch" with the strategy under the constraints of force (in force for the search):
    // some sectors analysed, the stored trees scoring what it reports.
    void constrained_sectsch(const std::string& force, const char* strategy) {
        sectors_analysed = 0;
        const std::string out = test::run_searches(
            "collapse none; " + force + " constrain =; keep 0; rseed 5; mult=replications 2 " +
            "hold 1 keepall; sectsch: " + strategy + "; sectsch;");
        const double best = reported(out);
        ASSERT_GT(best, 0) << out;
        EXPECT_GT(sectors_analysed, 0u);
        expect_trees_score(best, 1e-5);
    }
    // The stored trees all score s by full optimization.
    void expect_trees_score(double s, double tolerance) {
        std::vector<tree_vec> trees = test::kept_trees();
        ASSERT_FALSE(trees.empty());
        double best = 1e300;
        for (double f : full_scores(trees)) {
            EXPECT_GE(f, s - tolerance);
            best = std::min(best, f);
        }
        EXPECT_NEAR(best, s, tolerance);
    }
};

TEST_F(Sectsch, EveryStoredTreeScoresWhatTheSearchReports) {
    struct matrix {
        const char* name;
        double k, tolerance;
        bool cut;
    };
    const matrix matrices[] = {
        {"asher_nonadditive", 0, 0, true},     {"asher_nonadditive", 3, 1e-5, true},
        {"asher_wide_cells", 0, 0, true},      {"asher_wide_cells", 7.5, 1e-5, true},
        {"zilla_nonadditive", 0, 0, true},
        {"zilla_nonadditive", 5, 1e-5, true},  {"oleary_sankoff", 0, 0, true},
        {"oleary_sankoff", 4, 1e-5, true},     {"mixed_continuous", 0, 1e-3, true},
        {"mixed_continuous", 6, 1e-5, true}};
    // Small sectors (with fusing), drifted ones, and starts with drifts and fusing.
    const char* const strategies[] = {
        "xbuffer minsize 5 maxsize 20 increase 60 starts 2 fuse 2 global 2 noequals",
        "minsize 5 maxsize 20 increase 100 godrift 6 drift 2 equals",
        "minsize 6 maxsize 20 godrift 6 gocomb 8 combstarts 2 drift 1 fuse 1 moveon 3 noequals",
        // Built in place, without the private buffer.
        "minsize 5 maxsize 20 increase 60 noxbuffer starts 2 nofuse godrift 75 nogocomb",
    };
    for (const matrix& m : matrices) {
        SCOPED_TRACE(std::string(m.name) + " k=" + std::to_string(m.k));
        ASSERT_EQ(read_oracle(m.name, m.k), "");
        for (const char* strategy : strategies) {
            SCOPED_TRACE(strategy);
            sectors_analysed = sectors_accepted = 0;
            std::string out = test::run_searches(
                std::string("keep 0; rseed 9; mult=replications 2 hold 1 keepall; "
                            "sectsch: ") +
                strategy + "; sectsch;");
            const double best = reported(out);
            ASSERT_GT(best, 0) << out;
            EXPECT_EQ(trees_in_mem, 2);
            expect_trees_score(best, m.tolerance);
            if (m.cut)
                EXPECT_GT(sectors_analysed, 0u);
            else
                EXPECT_EQ(sectors_analysed, 0u);
        }
    }
}

// A constraint tree, and one with a floating taxon (15): each sector is searched under its share
// of the constraint (or freely when none of its nodes is fixed; the floating taxon left out of
// it), built in the private buffer and in place; every stored tree keeps each group (under the
// floating constraint with or without taxon 15).
TEST_F(Sectsch, EverySectorKeepsTheTreeConstraint) {
    struct constraint_case {
        const char* force;
        std::vector<std::vector<std::string>> groups;  // each group: the clades that keep it
    };
    const constraint_case cases[] = {
        {"force = (0 1 2 3 (4 5 (6 7 8 9) 10 11 12 13 14 15) (16 17 18 19 20 21 22));",
         {{"4,5,6,7,8,9,10,11,12,13,14,15"}, {"6,7,8,9"}, {"16,17,18,19,20,21,22"}}},
        {"force == (0 1 2 3 (4 5 (6 7 8 9) 10 11 12 13 14) (16 17 18 19 20 21 22));",
         {{"4,5,6,7,8,9,10,11,12,13,14", "4,5,6,7,8,9,10,11,12,13,14,15"},
          {"6,7,8,9", "6,7,8,9,15"},
          {"16,17,18,19,20,21,22", "15,16,17,18,19,20,21,22"}}}};
    for (const constraint_case& cc : cases) {
        for (double k : {0.0, 3.0}) {
            SCOPED_TRACE(std::string(cc.force) + " k=" + std::to_string(k));
            ASSERT_EQ(read_oracle("asher_nonadditive", k), "");
            for (const char* strategy :
                 {"xbuffer minsize 5 maxsize 12 increase 60 starts 2 fuse 1",
                  "noxbuffer minsize 5 maxsize 12 increase 60 starts 2 nofuse",
                  "xbuffer minsize 5 maxsize 12 godrift 6 drift 2"}) {
                SCOPED_TRACE(strategy);
                ASSERT_NO_FATAL_FAILURE(constrained_sectsch(cc.force, strategy));
                for (int t = 0; t < trees_in_mem; ++t) {
                    const test::clade_set c = test::clades_of(mem_tree[t]);
                    for (const auto& g : cc.groups) {
                        bool kept = false;
                        for (const std::string& alt : g) kept = kept || c.count(alt);
                        EXPECT_TRUE(kept) << g[0];
                    }
                }
                test::run_searches("constrain -;");
            }
        }
    }
}

// Positive and negative groups of the constraint matrices: the sector's terminals carry the
// groups' sets of the outside, and no sector breaks a positive group or forms a negative one.
// The negative group is a pair of taxa that an unconstrained search joins.
TEST_F(Sectsch, EverySectorKeepsTheConstraintGroups) {
    for (double k : {0.0, 3.0}) {
        SCOPED_TRACE(k);
        ASSERT_EQ(read_oracle("asher_nonadditive", k), "");
        test::run_searches("keep 0; rseed 5; mult=replications 1 hold 1;");
        ASSERT_GT(trees_in_mem, 0);
        std::string pair;
        for (const std::string& c : test::clades_of(mem_tree[0]))
            if (std::count(c.begin(), c.end(), ',') == 1) pair = c;
        ASSERT_FALSE(pair.empty());
        const std::string pair_words = pair.substr(0, pair.find(',')) + " " +
                                       pair.substr(pair.find(',') + 1);
        for (const char* strategy : {"xbuffer minsize 5 maxsize 12 increase 60 starts 2 fuse 1",
                                     "noxbuffer minsize 5 maxsize 12 increase 60 starts 2 nofuse"}) {
            SCOPED_TRACE(strategy);
            ASSERT_NO_FATAL_FAILURE(constrained_sectsch(
                "force +[4 5 6 7 8 9 10 11 12 13 14 15] +[6 7 8 9] -[" + pair_words + "];",
                strategy));
            for (int t = 0; t < trees_in_mem; ++t) {
                const test::clade_set c = test::clades_of(mem_tree[t]);
                EXPECT_TRUE(c.count("4,5,6,7,8,9,10,11,12,13,14,15"));
                EXPECT_TRUE(c.count("6,7,8,9"));
                EXPECT_FALSE(c.count(pair)) << pair;
            }
            test::run_searches("constrain -;");
        }
    }
}

// Extended implied weighting with weighting sets: a set's homoplasy outside the sector is kept
// apart, so every accepted sector's fit is the whole tree's (the checks), built in the private
// buffer and in place, with discrete, Sankoff and continuous members.
TEST_F(Sectsch, WeightingSetsScoreTheWholeTree) {
    for (const char* name : {"asher_nonadditive", "oleary_sankoff", "mixed_continuous"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(read_oracle(name, 3), "");
        bool ok;
        const std::string printed =
            test::run_commands("xvodu =; xvodu [ . = 3; xvodu / 1 x 2 0 5;", &ok);
        ASSERT_TRUE(ok && xdovodu_stat) << printed;
        for (const char* strategy : {"xbuffer minsize 5 maxsize 20 increase 60 starts 2 fuse 1",
                                     "noxbuffer minsize 5 maxsize 20 increase 60 starts 2 nofuse",
                                     "xbuffer minsize 5 maxsize 20 godrift 6 drift 2"}) {
            SCOPED_TRACE(strategy);
            sectors_analysed = sectors_accepted = 0;
            const std::string out = test::run_searches(
                std::string("keep 0; rseed 3; mult=replications 2 hold 1 keepall; sectsch: ") +
                strategy + "; sectsch;");
            const double best = reported(out);
            ASSERT_GT(best, 0) << out;
            EXPECT_GT(xdovodu_numpacksets, 0);
            EXPECT_GT(sectors_analysed, 0u);
            expect_trees_score(best, 1e-5);
        }
        xdovodu_stat = 0;
    }
}

// Under auto-weighted optimization no reduced data are made: each sector is searched on the
// whole tree under a constraint that fixes everything outside it. The checks: every tree the
// sector's search leaves keeps each group outside the sector, and an accepted sector's gain is
// the whole tree's. Small sectors fusing their starts, drifted sectors, and combined large ones.
TEST_F(Sectsch, UnderAutoWeightingSectorsAreSearchedOnTheWholeTree) {
    bool ok;
    const std::string read = test::run_commands(
        "proc " + test::packed_score_source_dir() + "/tests/data/sectsch_autowt14.dat; vodu + 3;",
        &ok);
    ASSERT_TRUE(ok && doautowt) << read;
    uint64_t accepted = 0;
    for (const char* strategy : {"minsize 5 maxsize 7 increase 60 starts 2 fuse 1 global 2",
                                 "minsize 5 maxsize 7 godrift 5 drift 2 equals",
                                 "minsize 5 maxsize 7 godrift 5 gocomb 6 combstarts 2 drift 1"}) {
        SCOPED_TRACE(strategy);
        sectors_analysed = sectors_accepted = 0;
        const std::string out = test::run_searches(
            std::string("keep 0; rseed 1; mult=wagner replications 2 hold 1 keepall; sectsch: ") +
            strategy + "; sectsch;");
        const double best = reported(out);
        ASSERT_GT(best, 0) << out;
        EXPECT_GT(sectors_analysed, 0u);
        accepted += sectors_accepted;
        expect_trees_score(best, 1e-5);
    }
    EXPECT_GT(accepted, 0u);
    test::run_commands("vodu -;", &ok);
}

// Exclusive and diameter sectors under the same checks: equal and implied weights, Sankoff and
// continuous characters, the private buffer and in place. Every stored tree scores what the
// command reports, sectors are analysed, and the diameter request lasts one run.
TEST_F(Sectsch, ExclusiveAndDiameterSectorsKeepTheWholeTreeScore) {
    const test::matrix_case matrices[] = {
        {"asher_nonadditive", 0, 0},    {"asher_nonadditive", 3, 1e-5},
        {"oleary_sankoff", 0, 0},       {"oleary_sankoff", 4, 1e-5},
        {"mixed_continuous", 6, 1e-5},  {"zilla_nonadditive", 0, 0}};
    const char* const strategies[] = {
        "xss 2-2+2 xeven xbuffer starts 2 fuse 1 global 1",
        "xss 2-3+3-1 noxeven chkroot noxbuffer starts 2 nofuse equals",
        "xss 2 xeven xbuffer godrift 6 drift 2",
        "dss 30 3 tree 0 xbuffer starts 2",
        "dss 35 4 tree 1 noxbuffer starts 2 godrift 6 drift 1",
    };
    for (const test::matrix_case& m : matrices) {
        SCOPED_TRACE(std::string(m.name) + " k=" + std::to_string(m.concavity));
        ASSERT_EQ(read_oracle(m.name, m.concavity), "");
        if (nt < 20) continue;
        uint64_t analysed = 0;
        for (const char* strategy : strategies) {
            SCOPED_TRACE(strategy);
            sectors_analysed = 0;
            ss_type = 1;
            const std::string out = test::run_searches(
                std::string("keep 0; rseed 3; mult=wagner replications 2 hold 1 keepall; ") +
                sectsch_with(strategy));
            const double best = reported(out);
            ASSERT_GT(best, 0) << out;
            analysed += sectors_analysed;
            if (std::string(strategy).rfind("dss", 0) == 0) {
                EXPECT_EQ(ss_type, 1);
                EXPECT_NE(out.find("Analyzed a user-selected chunk of "), std::string::npos);
                const int tree = strategy[std::string(strategy).find("tree ") + 5] - '0';
                std::vector<tree_vec> one{tree_vec(mem_tree[tree], mem_tree[tree] + nodz)};
                EXPECT_NEAR(full_scores(one)[0], best, m.tolerance + 1e-9);
            } else {
                expect_trees_score(best, m.tolerance);
            }
        }
        EXPECT_GT(analysed, 0u);
    }
    ss_type = 1;
}

// Constrained sectors: the groups of a constraint tree with more children than "minfork" (the
// root's group too) are resolved as sectors, under equal and implied weights, in the private
// buffer and in place; every stored tree keeps each group and scores what is reported.
TEST_F(Sectsch, ConstrainedSectorsResolveTheGroupsAndKeepThem) {
    for (double k : {0.0, 3.0}) {
        SCOPED_TRACE(k);
        ASSERT_EQ(read_oracle("asher_nonadditive", k), "");
        for (const char* strategy : {"css minfork 3 xbuffer starts 2 fuse 1 global 1",
                                     "css minfork 3 noxbuffer starts 2 nofuse rounds 2",
                                     "css minfork 3 xbuffer godrift 5 drift 2 equals"}) {
            SCOPED_TRACE(strategy);
            sectors_analysed = 0;
            const std::string out = test::run_searches(
                "force = (0 1 2 (3 4 5 6 7 8 9 10) (11 12 (13 14 15 16 17 18 19) 20 21 22)); "
                "constrain =; keep 0; rseed 5; mult=wagner replications 2 hold 1 keepall; " +
                sectsch_with(strategy));
            const double best = reported(out);
            ASSERT_GT(best, 0) << out;
            EXPECT_GT(sectors_analysed, 0u);
            expect_trees_score(best, 1e-5);
            for (int t = 0; t < trees_in_mem; ++t) {
                const test::clade_set c = test::clades_of(mem_tree[t]);
                EXPECT_TRUE(c.count("3,4,5,6,7,8,9,10"));
                EXPECT_TRUE(c.count("11,12,13,14,15,16,17,18,19,20,21,22"));
                EXPECT_TRUE(c.count("13,14,15,16,17,18,19"));
            }
            test::run_searches("constrain -;");
        }
    }
}

// Under asymmetric costs a constrained sector reaches the root, its group held in place by a
// constraint of the path up to the sector's root: the groups are kept and the scores hold.
TEST_F(Sectsch, ConstrainedSectorsUnderAsymmetricCosts) {
    ASSERT_EQ(read_oracle("dikow_asymmetric"), "");
    for (const char* strategy : {"css minfork 3 xbuffer starts 2", "css minfork 3 noxbuffer starts 2"}) {
        SCOPED_TRACE(strategy);
        sectors_analysed = 0;
        const std::string out = test::run_searches(
            "force = (0 1 2 (3 4 5 6 7 8 9 10) (11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 "
            "27 28 29 30 31 32 33 34 35 36 37 38 39)); constrain =; keep 0; rseed 1; "
            "mult=wagner replications 2 hold 1 keepall; " + sectsch_with(strategy));
        const double best = reported(out);
        ASSERT_GT(best, 0) << out;
        EXPECT_GT(sectors_analysed, 0u);
        expect_trees_score(best, 0);
        for (int t = 0; t < trees_in_mem; ++t) {
            const test::clade_set c = test::clades_of(mem_tree[t]);
            EXPECT_TRUE(c.count("3,4,5,6,7,8,9,10"));
        }
        test::run_searches("constrain -;");
    }
}

TEST_F(Sectsch, NeverBelowTheExactLength) {
    std::ifstream table(test::packed_score_source_dir() + "/tests/oracle/search_lengths.tsv");
    std::string line;
    std::getline(table, line);
    int checked = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string name;
        int taxa, chars;
        double length;
        fields >> name >> taxa >> chars >> length;
        SCOPED_TRACE(name);
        dovodu = 0;
        bool ok;
        test::run_commands("proc " + test::packed_score_source_dir() + "/tests/oracle/search_" + name +
                               ".dat;",
                           &ok);
        ASSERT_TRUE(ok);
        const std::string out = test::run_searches(
            "keep 0; rseed 7; mult=wagner replications 3 hold 3 keepall; sectsch: minsize 5 "
            "maxsize 6 starts 2 equals; sectsch;");
        const double best = reported(out);
        ASSERT_GT(best, 0) << out;
        EXPECT_GE(best, length);
        expect_trees_score(best, 0);
        ++checked;
    }
    EXPECT_GE(checked, 4);
}

TEST_F(Sectsch, ASeedGivesTheSameTreesTwice) {
    ASSERT_EQ(read_oracle("zilla_nonadditive", 0), "");
    std::vector<tree_vec> first;
    for (int run = 0; run < 2; ++run) {
        test::run_searches("keep 0; rseed 11; mult=wagner replications 1 hold 1; sectsch: minsize 8 "
                           "maxsize 20 fuse 1 godrift 20; rseed 11; sectsch;");
        if (run == 0)
            first = test::kept_trees();
        else
            EXPECT_EQ(test::kept_trees(), first);
    }
}

}  // namespace
