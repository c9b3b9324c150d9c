// The change rule of "apo" on one branch, cell against cell: discrete sets that share a state
// (or a missing cell) are no change, disjoint ones are; continuous intervals that touch or
// overlap are no change, disjoint ones are, in either direction.
#include "data/data.h"
#include "display/synapomorphies.h"
#include "engine/engine.h"
#include "test_support.h"
#include <gtest/gtest.h>

using namespace zem;

namespace {

struct change_case {
    const char* what;
    int character;  // 0 continuous (thousandths, low | high << 16), 1 discrete
    uint32_t node, ancestor;
    bool changes;
};

uint32_t interval(uint32_t lo, uint32_t hi) { return lo | (hi << 16); }

TEST(SynapomorphyRule, ChangesOnlyWhereTheSetsOrIntervalsAreDisjoint) {
    bool ok;
    std::string printed = test::run_commands(
        "nstates 32; xread 2 4\n&[cont]\nA 1\nB 2\nC 3\nD 4\n&[num]\nA 0\nB 1\nC 2\nD 2\n;", &ok);
    ASSERT_TRUE(ok && nc == 2 && charcodes[0].continuous) << printed;
    prepare_optimization();
    const change_case cases[] = {
        {"{0,1} below {1,2}", 1, 0x3, 0x6, false},
        {"{0} below {1,2}", 1, 0x1, 0x6, true},
        {"{1,2} below {0}", 1, 0x6, 0x1, true},
        {"missing below {2}", 1, MISSING, 0x4, false},
        {"1-2 below 2-3", 0, interval(1000, 2000), interval(2000, 3000), false},
        {"2-3 below 1-2", 0, interval(2000, 3000), interval(1000, 2000), false},
        {"1-2 below 3-4", 0, interval(1000, 2000), interval(3000, 4000), true},
        {"3-4 below 1-2", 0, interval(3000, 4000), interval(1000, 2000), true},
        {"2 inside 1-3", 0, interval(2000, 2000), interval(1000, 3000), false},
    };
    const int node = nt + 1, anc = nt;
    for (const change_case& k : cases) {
        if (k.character == 0) {
            matrix4[node][0] = k.node;
            matrix4[anc][0] = k.ancestor;
        } else {
            set_cell_at(node, 1, k.node);
            set_cell_at(anc, 1, k.ancestor);
        }
        EXPECT_EQ(synapo_state_changes(k.character, node, anc, false), k.changes) << k.what;
    }
    wipe_data();
}

}  // namespace
