// Names of shrunk groups in the pruning and resolution drawings. Plan: a consensus node whose
// taxa form a shrunk group is drawn as ">>> " and the group's name, cut to the name rows'
// size however long the name; a group that is defined but not shrunk leaves "(Node %i)".
#include "consensus/consensus.h"
#include "consensus/prune_taxa.h"
#include "data/data.h"
#include "display/display.h"
#include "interp/args.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

using namespace zem;

namespace {

struct shrink_scope {
    shrink_scope() {
        bool ok;
        std::string out = test::run_commands(
            "xread 'eight' 1 8 Ant 0 Bee 0 Cat 0 Dog 0 Eel 0 Fox 0 Gnu 0 Hen 0 ; collapse none; "
            "tread (Ant ((Bee Cat) ((Dog Eel) ((Fox Gnu) Hen)))) * "
            "(Ant ((Bee Cat) ((Dog Eel) (Fox (Gnu Hen))))) * "
            "(Ant ((Bee Cat) (Dog (Eel ((Fox Gnu) Hen))))) * "
            "(Ant (Hen ((Bee Cat) ((Dog Eel) (Fox Gnu)))));",
            &ok);
        EXPECT_TRUE(ok) << out;
    }
    // Group 0 holds Bee and Cat (node 9 of the consensus) under a name of Namesize - 1
    // characters.
    void shrink(bool on) {
        shrink_group_rec& g = tshrink[0];
        std::memset(g.taxa, 0, sizeof(uint32_t) * static_cast<size_t>((nt + 31) / 32));
        g.taxa[0] = (1u << 1) | (1u << 2);
        g.size = 2;
        g.defined = 1;
        g.on = on;
        std::memset(g.name, 'W', static_cast<size_t>(Namesize - 1));
        g.name[Namesize - 1] = 0;
        have_some_shrinks = on;
    }
    ~shrink_scope() {
        tshrink[0].defined = tshrink[0].on = 0;
        have_some_shrinks = 0;
        bool ok;
        test::run_commands("keep 0;", &ok);
        collapse_consensuses = 1;
    }
};

TEST(PruneNames, ShrunkGroupNamesAreCutToTheNameRows) {
    ASSERT_TRUE(allow_shrinkings);
    shrink_scope scope;
    scope.shrink(true);
    std::string cut = ">>> " + std::string(static_cast<size_t>(Namesize - 5), 'W');
    bool ok;
    std::string out = test::run_commands("prunnelsen;", &ok);
    EXPECT_TRUE(ok) << out;
    // The consensus drawn first shrinks the group itself; the pruning's drawing follows.
    size_t at = out.find("gained pruning");
    ASSERT_NE(at, std::string::npos) << out;
    std::string pruning = out.substr(at);
    EXPECT_NE(pruning.find(cut + "\n"), std::string::npos) << out;
    EXPECT_EQ(pruning.find(cut + "W"), std::string::npos) << out;
    EXPECT_EQ(out.find("(Node 9)"), std::string::npos) << out;
    out = test::run_commands("resols [10];", &ok);
    EXPECT_TRUE(ok) << out;
    EXPECT_NE(out.find(cut + "\n"), std::string::npos) << out;
    EXPECT_EQ(out.find(cut + "W"), std::string::npos) << out;
}

TEST(PruneNames, GroupsNotShrunkKeepTheNodeNumber) {
    shrink_scope scope;
    scope.shrink(false);
    bool ok;
    std::string out = test::run_commands("prunnelsen;", &ok);
    EXPECT_TRUE(ok) << out;
    EXPECT_NE(out.find("(Node 9)"), std::string::npos) << out;
    EXPECT_EQ(out.find(">>>"), std::string::npos) << out;
}

}  // namespace
