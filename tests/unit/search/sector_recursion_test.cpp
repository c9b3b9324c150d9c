// Sectors analysed by the user's own commands: after an error inside the brackets, at the first
// or the second level, the program is back at the user's data with the trees, the score, the
// groups, the outgroup, the seed and the settings as they were before the command, the inner
// levels' memory given back; and the next user-instructed search runs as on a fresh start.
// A level that keeps no tree puts no sector tree back; data read without levels keep no slots.
#include "search/mult_support.h"
#include "search/sector_search.h"
#include "interp/arena.h"
#include "interp/startup.h"
#include "engine/packed.h"
#include "search/sector_maps.h"
#include "consensus/consensus.h"
#include "weights/weights.h"
#include "search/sector_recursion.h"
#include "search/xmult_settings.h"
#include "search/sectors.h"
#include "trees/treebuf.h"
#include <cstdlib>
#include <string>
#include <vector>

using namespace zem;

namespace {

// Everything an error inside a recursion must leave as the user had it.
struct user_state_rec {
    int nt_was, nc_was, ntax_was, outgroup_was, seed_was, trees_was, level_was;
    std::vector<std::vector<int32_t>> trees;
    std::vector<std::string> names;
    std::string length, settings, groups;
    char* low;
    int32_t locks;

    bool operator==(const user_state_rec&) const = default;
};

class SectorRecursion : public test::MultBase {
protected:
    int min_was = ssminsize, max_was = ssmaxsize, factor_was = ssmaxsubfactor;

    void SetUp() override {
        MultBase::SetUp();
        // (As "sectsch: recurse 2 slack 100" before the data are read.)
        ss_maxrecurse = 2;
        mem_slack_for_sectors = 100;
        bool ok;
        const std::string read = test::run_commands(
            "proc " + test::packed_score_source_dir() +
                "/tests/cmd/search/_aria2015.nex; rseed 1; keep 0; outgroup 3; "
                "mult=wagner rep 2 hold 2 keepall; tgroup =0 (first) 0; sectsch: minsize 17 maxsize 17 selfactor = 1;",
            &ok);
        ASSERT_TRUE(ok) << read;
        ASSERT_EQ(trees_in_mem, 2);
    }
    void TearDown() override {
        sector_debug_checks = 0;
        xdovodu_stat = 0;
        ss_maxrecurse = 0;
        mem_slack_for_sectors = 0;
        ssminsize = min_was;
        ssmaxsize = max_was;
        ssmaxsubfactor = factor_was;
        maxnumusersels = 0;
        MultBase::TearDown();
    }
    static std::string said(const std::string& commands) {
        bool ok;
        return test::run_commands(commands, &ok);
    }
    static user_state_rec now() {
        user_state_rec s{nt, nc, ntax, outgroup, ranseed, trees_in_mem, ss_recurse_level,
                         {},  {}, said("length;"), said("sectsch: ;"), said("tgroup;"),
                         ram_low_mark(), ram_lock_depth()};
        for (int t = 0; t < trees_in_mem; ++t) s.trees.emplace_back(mem_tree[t], mem_tree[t] + nodz);
        for (int t = 0; t < nt; ++t) s.names.emplace_back(taxname[t]);
        return s;
    }
};

TEST_F(SectorRecursion, AnErrorAtAnyLevelGivesBackTheUserData) {
    struct failing_case {
        const char* what;
        const char* command;
        const char* message;
    };
    const failing_case cases[] = {
        {"a data-changing command at level 1", "sectsch = [ nstates 8 ; ] ;",
         "Command nstates is not valid within sectorial searches"},
        {"a data-changing command at level 2",
         "sectsch = [ sectsch = minsize 8 maxsize 8 selfactor = 1 [ mult ; nstates 8 ; ] ; ] ;",
         "Command nstates is not valid within sectorial searches"},
        {"a level past the last one", "sectsch = [ sectsch = minsize 8 maxsize 8 selfactor = 1 [ sectsch = [ mult ; ] ; ] ; ] ;",
         "Can't recurse sectorial searches more than 2 levels"},
        {"an error of a search at level 2, after settings changed at level 1",
         "sectsch = [ outgroup 2 ; rseed 77 ; sectsch = minsize 8 maxsize 8 selfactor = 1 "
         "[ mult = rep 1 ; bbreak = tbr ; sectsch = minsize 9 maxsize 2 ; ] ; ] ;",
         "Min. size of random sectors"},
    };
    const user_state_rec before = now();
    ASSERT_NE(before.length.find("Tree lengths"), std::string::npos) << before.length;
    ASSERT_NE(before.groups.find("first (group 0, 1 trees)"), std::string::npos) << before.groups;
    ASSERT_NE(before.settings.find("Min. size 17, max. size 17"), std::string::npos)
        << before.settings;
    ASSERT_EQ(before.outgroup_was, 3);
    for (const failing_case& c : cases) {
        SCOPED_TRACE(c.what);
        bool ok;  // (an error inside a command ends only that command)
        const std::string out = test::run_commands(c.command, &ok);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        const user_state_rec after = now();
        EXPECT_EQ(after.level_was, 0);
        EXPECT_EQ(after.nt_was, before.nt_was);
        EXPECT_EQ(after.nc_was, before.nc_was);
        EXPECT_EQ(after.ntax_was, before.ntax_was);
        EXPECT_EQ(after.outgroup_was, before.outgroup_was);
        EXPECT_EQ(after.seed_was, before.seed_was);
        EXPECT_EQ(after.trees, before.trees);
        EXPECT_EQ(after.names, before.names);
        EXPECT_EQ(after.length, before.length);
        EXPECT_EQ(after.groups, before.groups);
        EXPECT_EQ(after.locks, before.locks);
        EXPECT_EQ(after.low, before.low);
        // The command's own settings ("[ ... ]" in force, the levels' sizes) are the user's.
        EXPECT_EQ(after.settings, before.settings);
    }
    // The data still search as they did: a user-instructed run improves the first tree as on
    // a fresh start, and "length" agrees with the score reported.
    bool ok;
    const std::string out =
        test::run_commands("sectsch = tree 0 [ mult = tbr rep 1 ; ] ; length 0;", &ok);
    EXPECT_TRUE(ok) << out;
    const std::string label = "Sectorial search (RSS), best score: ";
    const size_t at = out.find(label);
    ASSERT_NE(at, std::string::npos) << out;
    const double best = std::atof(out.c_str() + at + label.size());
    ASSERT_GT(best, 0) << out;
    EXPECT_NE(out.find("      0    " + std::to_string(static_cast<int>(best))), std::string::npos)
        << out;
}

// Instructions that leave no tree in memory give back no sector tree: the whole tree stays.
TEST_F(SectorRecursion, ALevelThatKeepsNoTreeLeavesTheSectorAsItWas) {
    const user_state_rec before = now();
    sectors_analysed = sectors_accepted = 0;
    bool ok;
    const std::string out = test::run_commands("sectsch = [ keep 0 ; ] ;", &ok);
    EXPECT_NE(out.find("Note: sectors analyzed with user-specified routine(s)"), std::string::npos)
        << out;
    EXPECT_GT(sectors_analysed, 0u);
    EXPECT_EQ(sectors_accepted, 0u);
    const user_state_rec after = now();
    EXPECT_EQ(after.trees, before.trees);
    EXPECT_EQ(after.length, before.length);
}

// Data read again after the levels were set to 0 have no slots: instructions in brackets are
// refused, never written into the slots of the data set read before.
TEST_F(SectorRecursion, DataReadWithoutLevelsKeepNoSlotsOfTheDataBefore) {
    ASSERT_NE(user_ss_insts, nullptr);
    bool ok;
    test::run_commands("sectsch: recurse 0; proc " + test::packed_score_source_dir() +
                           "/tests/cmd/search/_aria2015.nex;",
                       &ok);
    EXPECT_EQ(user_ss_insts, nullptr);
    const std::string out = test::run_commands("sectsch = [ mult ; ] ;", &ok);
    EXPECT_NE(out.find("Can't recurse sectorial searches more than 0 levels"), std::string::npos)
        << out;
}

// The gain of an accepted sector is checked against what the level that analysed it found:
// the user's commands one level deeper, or the search of this level. A constrained sectorial
// search after sectors given to the user's commands, and sectors whose commands run a plain
// sectorial search one level deeper, are checked against their own gains.
TEST_F(SectorRecursion, AcceptedSectorsAreCheckedAgainstTheGainOfTheirOwnAnalysis) {
    sector_debug_checks = 1;
    ASSERT_EQ(read_oracle("asher_nonadditive"), "");
    const std::string trees = " keep 0; rseed 5; mult=wagner rep 2 hold 1 keepall;";
    const std::string start =
        "collapse none; force = (0 1 2 (3 4 5 6 7 8 9 10) (11 12 (13 14 15 16 17 18 19) 20 21 "
        "22)); constrain =; sectsch: noxbuffer rss minsize 6 maxsize 10 selfactor = 8;" + trees;
    const char* runs[][2] = {
        {"sectsch = [ mult = tbr rep 1 ; ] ;", "sectsch = css minfork 3 starts 2 nofuse rounds 2;"},
        {"", "sectsch = [ sectsch = minsize 5 maxsize 5 selfactor = 2 ; ] ;"},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r[1]);
        bool ok;
        // (The first sectors go to the user's commands, on trees made afresh afterwards.)
        std::string out = test::run_commands(start + r[0] + trees, &ok);
        ASSERT_TRUE(ok) << out;
        sectors_accepted = 0;
        out = test::run_commands(r[1], &ok);
        EXPECT_TRUE(ok) << out;
        EXPECT_EQ(out.find("Internal error"), std::string::npos) << out;
        EXPECT_GT(sectors_accepted, 0u) << out;
    }
    bool ok;
    test::run_commands("constrain -;", &ok);
}

}  // namespace

namespace {

// The data a sub-dataset carries besides plain fields: Sankoff characters (cost vectors of the
// border nodes; symmetric costs, and asymmetric ones with ancestral states), continuous characters (intervals and outside steps), under equal and implied
// weights; constant-weight characters and weighting sets (the sets' outside homoplasy); a
// constraint tree, a floating one, positive and negative groups. Every sector the user's
// commands analyse must gain on its own data what the whole tree gains (the sector checks), the
// reported score is the stored tree's full score, the tree keeps the constraints, and an error
// inside the brackets leaves these data as they were. Each runs one level deep and two deep
// (the first level's own sectors analysed on sub-datasets of the sub-dataset).
TEST_F(SectorRecursion, SubDatasetsCarryEveryKindOfData) {
    struct data_case {
        const char* matrix;
        double k;
        const char* setup;  // commands after the data are read
        double tolerance;
    };
    const data_case cases[] = {
        {"oleary_sankoff", 0, "", 0},
        {"oleary_sankoff", 4, "", 1e-5},
        {"dikow_asymmetric", 0, "", 0},
        {"mixed_continuous", 0, "", 1e-3},
        {"mixed_continuous", 6, "", 1e-5},
        {"asher_nonadditive", 0,
         "collapse none; force = (0 1 2 3 (4 5 (6 7 8 9) 10 11 12 13 14 15) "
         "(16 17 18 19 20 21 22)); constrain =;",
         0},
        {"asher_nonadditive", 3,
         "collapse none; force == (0 1 2 3 (4 5 (6 7 8 9) 10 11 12 13 14) "
         "(16 17 18 19 20 21 22)); constrain =;",
         1e-5},
        {"asher_nonadditive", 3, "xvodu =; xvodu / 1 x 2 0 5;", 1e-5},
        {"asher_nonadditive", 3, "xvodu =; xvodu [ . = 3;", 1e-5},
        {"oleary_sankoff", 3, "xvodu =; xvodu [ . = 3; xvodu / 1 x 2 0 5;", 1e-5},
        {"mixed_continuous", 3, "xvodu =; xvodu [ . = 3; xvodu / 1 x 2 0 5;", 1e-5},
        {"asher_nonadditive", 0,
         "collapse none; force +[4 5 6 7 8 9 10 11 12 13 14 15] +[6 7 8 9] -[16 17]; "
         "constrain =;",
         0},
    };
    sector_debug_checks = 1;
    uint64_t accepted = 0;
    for (const data_case& d : cases) {
        SCOPED_TRACE(std::string(d.matrix) + " k=" + std::to_string(d.k) + " " + d.setup);
        ASSERT_EQ(read_oracle(d.matrix, d.k), "");
        bool ok;
        std::string out = test::run_commands(
            std::string(d.setup) +
                " keep 0; rseed 3; mult=wagner rep 1 hold 1; "
                "sectsch: minsize 6 maxsize 10 selfactor = 8;",
            &ok);
        ASSERT_TRUE(ok) << out;
        const user_state_rec before = now();
        // An error inside the brackets: the data, trees and settings as they were.
        out = test::run_commands("sectsch = [ mult = tbr rep 1 ; nstates 8 ; ] ;", &ok);
        EXPECT_NE(out.find("Command nstates is not valid within sectorial searches"),
                  std::string::npos)
            << out;
        EXPECT_EQ(now(), before);
        // One level, then two: sectors of 10 or 11 taxa searched by sectors of their own.
        for (const char* run :
             {"sectsch = [ mult = tbr rep 2 ; ] ;",
              "sectsch = minsize 10 maxsize 11 selfactor = 3 [ sectsch = minsize 5 maxsize 5 "
              "selfactor = 2 [ mult = tbr rep 1 ; ] ; ] ;"}) {
            SCOPED_TRACE(run);
            sectors_analysed = sectors_accepted = 0;
            out = test::run_commands(run, &ok);
            EXPECT_TRUE(ok) << out;
            EXPECT_EQ(out.find("Internal error"), std::string::npos) << out;
            const std::string label = "Sectorial search (RSS), best score: ";
            const size_t at = out.rfind(label);
            ASSERT_NE(at, std::string::npos) << out;
            const double best = std::atof(out.c_str() + at + label.size());
            EXPECT_GT(sectors_analysed, 0u);
            accepted += sectors_accepted;
            std::vector<test::tree_vec> trees = test::kept_trees();
            ASSERT_EQ(trees.size(), 1u);
            EXPECT_NEAR(full_scores(trees)[0], best, d.tolerance) << out;
            EXPECT_EQ(tree_meets_constraints(mem_tree[0]), 1);
        }
        test::run_commands("constrain -;", &ok);
        xdovodu_stat = 0;
    }
    EXPECT_GT(accepted, 0u);
}

}  // namespace
