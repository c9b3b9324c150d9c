// The minimum steps of sets of ambiguous homology by their frames: a later group that fits one
// base group better than the other takes the better frame; a taxon scored both in a base
// character and in its later-level homolog makes the minimum 0; a non-invertible set never
// evaluates a frame that inverts the order of its groups; and the cells merged for a frame
// are all put back.
#include "data/data.h"
#include "interp/arena.h"
#include "links/ambaln.h"
#include "links/links.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace zem;

namespace {

class AmbalnFrames : public ::testing::Test {
protected:
    void SetUp() override {
        test::init();
        test::discrete_cells();
    }
    void TearDown() override {
        if (datonlytag) wipe_data();
        xlinks_allowed = 0;
        allow_ambaln = 0;
    }
    static void run(const std::string& text) {
        bool ok;
        std::string out = test::run_commands(text, &ok);
        ASSERT_TRUE(ok) << out;
    }
    static int set_minimum() {
        links_rebuild();
        return ambaln_set_min_cost(check_ambaln_set(0), {}, -1, nullptr);
    }
    static std::vector<uint32_t> cells() {
        std::vector<uint32_t> v;
        for (int t = 0; t < nt; ++t)
            for (int c = 0; c < nc; ++c) v.push_back(cell_at(t, c));
        return v;
    }
};

TEST_F(AmbalnFrames, TheBetterFrameGivesTheMinimum) {
    // Character 2 (the later group) fits base group B (character 1) worse than A: as A,
    // character 0 keeps one step and character 1 none; as B, each has one step. Each frame
    // changes or raises two parts; the base group left without a later part is charged as
    // arising only, not also as missing (each of the three trees has length 3).
    run("xlinks=3+; xread 3 4 t0 00? t1 10? t2 ?0? t3 ??1; xlinks == 0 / 1 = 2;");
    const std::vector<uint32_t> before = cells();
    EXPECT_EQ(set_minimum(), 1 + 2);
    EXPECT_EQ(cells(), before);
    // Costs of the parts count in place of 1: arising 3 for each base group and 2 for
    // homologizing the later group with A. The two minima are taken apart: the steps from the
    // frame as A (1), the parts from the frame as B (3 for A arising, 1 for the change to B).
    run("xread 3 4 t0 00? t1 10? t2 ?0? t3 ??1; xlinks == [3] 0 / [3] 1 = [2:0] 2;");
    EXPECT_EQ(set_minimum(), 1 + 3 + 1);
}

TEST_F(AmbalnFrames, ATaxonScoredTwiceMakesTheMinimumZero) {
    run("xlinks=3+; xread 3 4 t0 00? t1 10? t2 ?0? t3 1?1; xlinks == 0 / 1 = 2;");
    links_rebuild();
    ASSERT_GE(isinnuc[0], 0);
    EXPECT_EQ(complex_ambaln_min_cost(isinnuc[0], nullptr, {}), 0);
}

TEST_F(AmbalnFrames, NonInvertibleSetsKeepTheOrderOfTheirGroups) {
    // Three base groups and two later groups: 3 x 2 placements, 3 of them in order.
    run("xlinks=3+; xread 5 4 t0 000?? t1 111?? t2 ???01 t3 ???10; xlinks == 0 / 1 / 2 = 3 / 4;");
    int64_t was = ambaln_frames_evaluated;
    set_minimum();
    EXPECT_EQ(ambaln_frames_evaluated - was, 6);
    run("xread 5 4 t0 000?? t1 111?? t2 ???01 t3 ???10; xlinks ==> 0 / 1 / 2 = 3 / 4;");
    was = ambaln_frames_evaluated;
    set_minimum();
    EXPECT_EQ(ambaln_frames_evaluated - was, 3);
    // A "!" list leaves out the placements it forbids.
    run("xread 5 4 t0 000?? t1 111?? t2 ???01 t3 ???10; xlinks == 0 / 1 / 2 = 3 ! 0 / 4;");
    was = ambaln_frames_evaluated;
    set_minimum();
    EXPECT_EQ(ambaln_frames_evaluated - was, 4);
}

}  // namespace
